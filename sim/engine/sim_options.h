#pragma once
// Everything the simulated attachment can be asked to be, and the parser of vitrel-sim's command
// line (kept here so tests can build the same options the tool does).

#include "sim/engine/lead_synth.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vitrelsim {

enum class WireVariant { Command, Stream, Legacy };

const char *variantName(WireVariant variant);

struct StallFault {
    double at = 0.0;       // seconds after sampling began
    double duration = 0.0; // seconds without a byte
};

// Faults of the link. Times are wall-clock seconds from the first sample sent (after "startadc", or
// for the stream variant once a program has the port open); a negative time means never.
struct FaultPlan {
    double dropProbability = 0.0;    // per report or frame
    double corruptProbability = 0.0; // per byte
    double silenceAfter = -1.0;
    double closeAfter = -1.0;
    std::vector<StallFault> stalls;
};

struct SimOptions {
    WireVariant variant = WireVariant::Command;
    int firmware = -1; // -1: the variant's own (10; 6 for the legacy variant)
    int hardware = 3;
    int rate = 3000; // samples per second per channel
    EcgOptions ecg;
    double speed = 1.0; // seconds of signal per second of wall time
    uint16_t counterStart = 0;
    FaultPlan faults;
    std::string linkPath;
    std::string beatsOutPath;
    std::string sourcePath; // a .cardio or EDF recording to play instead of the ECG model
};

enum class ParseResult { Ok, Help, Error };

// Parses the tool's arguments (program name excluded). On Error, error says what was wrong.
ParseResult parseSimArguments(const std::vector<std::string> &args, SimOptions &options, std::string &error);

const char *simUsage();

} // namespace vitrelsim
