#pragma once
// A report of the attachment and an entry of the command table.

#include "foundation/mstring.h"

#include <array>
#include <cstdint>
#include <functional>

struct DeviceReport {
    static constexpr int kHeaderSize = 5;
    static constexpr int kMaxPayload = 32;

    std::uint8_t code = 0;
    std::uint16_t data1 = 0;
    std::uint16_t data2 = 0; // short reports only
    std::uint8_t checksum = 0; // long reports only
    std::uint8_t length = 0;   // long reports only, at most kMaxPayload
    std::array<std::uint8_t, kMaxPayload> payload{};
};

// Called on the link's report thread for every report of the entry's code.
using ReportHandler = std::function<void(const DeviceReport &report)>;

struct CommandStruct {
    std::uint8_t code = 0;
    MString name;
    MString help;
    ReportHandler handler; // empty: the link decodes these reports itself
};

// Sum modulo 256 of the header and `length` payload bytes, the checksum byte counted as 0.
std::uint8_t LongReportChecksum(const DeviceReport &report);
