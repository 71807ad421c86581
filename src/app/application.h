#pragma once
// The objects that live for the whole run: state, settings tree, translator, system log and the
// task scheduler with the interface-refresh task. Every program's main() makes one, and so does
// every test, so no two of them share state.

#include "app/app_paths.h"
#include "app/app_state.h"
#include "app/settings_store.h"
#include "app/system_log.h"
#include "foundation/mtaskmanager.h"
#include "i18n/interface_translator.h"

#include <functional>
#include <memory>

struct ApplicationOptions {
    MString ExecutablePath; // empty: the running executable
    EnvLookup Env = ProcessEnv;
    MTmCore::ClockMs ClockMs; // empty: the program clock
};

// Runs the main window's interface refresh every 500 ms.
class tInterfaceUpdater : public MTaskBase
{
public:
    static constexpr float kPeriodMs = 500;

    explicit tInterfaceUpdater(MTaskManager manager);
    void SetRefresh(std::function<void()> refresh) { refresh_ = std::move(refresh); }
    void Run() override;

private:
    std::function<void()> refresh_;
};

class Application
{
public:
    explicit Application(ApplicationOptions options = {});
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    AppState &State() { return state_; }
    SettingsStore &Settings() { return settings_; }
    InterfaceTranslator &Translator() { return translator_; }
    SystemLog &Log() { return log_; }
    MTaskManager &TaskManager() { return taskManager_; }
    tInterfaceUpdater &InterfaceUpdater() { return interfaceUpdater_; }
    const AppLocations &Locations() const { return locations_; }

    MString Translate(const MString &text) { return translator_.Translate(text); }
    // Text already translated (or deliberately left as it is).
    void AddLogLine(const MString &text) { log_.AddLogLine(text); }
    // Translates first.
    void LogTranslated(const MString &text) { log_.AddLogLine(translator_.Translate(text)); }

    // Makes the application-data folder and the paths of the settings and log files in it.
    void PrepareAppDataFolder();
    // Help and database folders below the data folder, in the folder the language names.
    void RebuildDataPaths();

    bool LoadSettings();
    bool SaveSettings() const;
    // The settings file follows each change of the settings.
    bool SaveChangedSettings();

private:
    AppLocations locations_;
    AppState state_;
    SettingsStore settings_;
    InterfaceTranslator translator_;
    SystemLog log_;
    MTaskManager taskManager_;
    tInterfaceUpdater interfaceUpdater_;
};
