#pragma once
// The desktop program put together offscreen for tests: a private app-data folder, a full-HD work
// area without a printer, and, where a test records, the simulated attachment in this process.

#include "tools/corvanta/desktop_program.h"
#include "sim/engine/vitrel_simulator.h"
#include "tests/foundation/test_files.h"

#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

// Runs the event loop (and with it the task timer) until `done` or the patience runs out; the
// patience is generous, the machine may be busy.
bool RunUntil(const std::function<bool()> &done, std::chrono::seconds patience = std::chrono::seconds(120));

// Answers the next file dialog with `path` once it is shown.
void AnswerFileDialog(const QString &path);

// What stands behind a window tested alone: no attachment and no record (it keeps no state, so every
// such window shares it).
SessionControl &WindowAlone();

// The main window's options on a full-HD screen with no printer.
MainFormOptions DesktopFormOptions(WorkArea area = WorkArea{0, 0, 1920, 1040});

// A machine with no serial ports.
DevProxyOptions NoAttachment();

// A machine whose one serial port is the simulator's, searched without the long pause between passes.
DevProxyOptions AttachmentAt(const vitrelsim::VitrelSimulator &sim);

// The program connected to a simulator of `simOptions` (set them in the derived test's constructor),
// with its window shown; SetUp fails the test where the simulator cannot start.
class SimulatedDesktopTest : public testing::Test
{
protected:
    SimulatedDesktopTest();
    void SetUp() override;
    void TearDown() override;

    vitrelsim::SimOptions simOptions;
    TempDir dir;
    std::unique_ptr<Application> app;
    std::unique_ptr<vitrelsim::VitrelSimulator> sim;
    std::unique_ptr<DesktopProgram> program;
};
