#pragma once
// The attachment's side of the three wire variants: it takes command bytes from the computer,
// answers them, and encodes samples as the variant sends them. All multi-byte fields are
// little-endian.
//   command: 5-byte commands (code, data, data2); 5-byte short reports; every command is
//            acknowledged with report 100 "processed" (data1 = the command's code); samples as
//            reports 4 (II), 5 (III), 10 (chest), 6/7 (AI1/AI2), 8/9 (DI1/DI2) with data1 = counter
//            and data2 = the 12-bit sample.
//   stream:  no commands; 10-byte frames CD AB, counter, II, III, chest.
//   legacy:  3-byte commands (code, data); 5-byte reports; nothing is acknowledged; "startadc" is
//            107; samples as reports 5 (right channel, II) and 6 (left channel, III) with
//            data1 = sample and data2 = counter.

#include "sim/engine/device_profile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vitrelsim {

// Bytes the attachment sends, kept as whole reports or frames so that faults can drop whole units.
class WireOutput {
public:
    void add(const uint8_t *bytes, size_t n);
    void clear();
    size_t units() const { return starts_.size(); }
    const uint8_t *unitData(size_t i) const { return bytes_.data() + starts_[i]; }
    size_t unitSize(size_t i) const;
    const std::vector<uint8_t> &bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    std::vector<size_t> starts_;
};

// One sample of every channel, already in converter counts.
struct DeviceSample {
    uint16_t counter = 0;
    uint16_t ii = 0;
    uint16_t iii = 0;
    uint16_t chest = 0;
    uint16_t ai1 = 0;
    uint16_t ai2 = 0;
    uint16_t di1 = 0;
    uint16_t di2 = 0;
    bool withDigital = false; // the digital inputs are reported with this sample
};

// Command and report codes of the attachment.
namespace code {
inline constexpr uint8_t kStartAdc = 2;
inline constexpr uint8_t kSampleII = 4;
inline constexpr uint8_t kSampleIII = 5;
inline constexpr uint8_t kSampleAI1 = 6;
inline constexpr uint8_t kSampleAI2 = 7;
inline constexpr uint8_t kSampleDI1 = 8;
inline constexpr uint8_t kSampleDI2 = 9;
inline constexpr uint8_t kSampleChest = 10;
inline constexpr uint8_t kStop = 99;
inline constexpr uint8_t kProcessed = 100;
inline constexpr uint8_t kPing = 101;
inline constexpr uint8_t kVersion = 102;
inline constexpr uint8_t kKeepalive = 103;
inline constexpr uint8_t kEepromWrite = 104;
inline constexpr uint8_t kEepromRead = 105;
inline constexpr uint8_t kLegacyStartAdc = 107;
inline constexpr uint8_t kLegacyRightChannel = 5;
inline constexpr uint8_t kLegacyLeftChannel = 6;
} // namespace code

inline constexpr uint16_t kEepromError = 0xFFFF;
inline constexpr size_t kEepromSize = 256;

class WireProtocol {
public:
    virtual ~WireProtocol() = default;

    // Command bytes from the computer; replies go to out in the order the attachment sends them.
    // Bytes that do not yet make a whole command wait for the rest.
    void receive(const uint8_t *data, size_t n, WireOutput &out);
    bool hasPartialCommand() const { return !pending_.empty(); }
    // A command cut short (the rest never came) is forgotten, so later commands stay in step.
    void dropPartialCommand() { pending_.clear(); }

    bool sampling() const { return sampling_; }
    virtual void encodeSample(const DeviceSample &sample, WireOutput &out) const = 0;

protected:
    explicit WireProtocol(const DeviceProfile &profile, size_t commandSize, bool sampling);
    virtual void execute(const uint8_t *command, WireOutput &out) = 0;
    static void addReport(WireOutput &out, uint8_t code, uint16_t data1, uint16_t data2);

    DeviceProfile profile_;
    bool sampling_;
    uint8_t eeprom_[kEepromSize];

private:
    size_t commandSize_;
    std::vector<uint8_t> pending_;
};

std::unique_ptr<WireProtocol> makeWireProtocol(const DeviceProfile &profile);

} // namespace vitrelsim
