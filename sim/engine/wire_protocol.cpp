/*
 * Implements the attachment's side of the three wire variants. A shared base collects incoming
 * bytes into whole commands and hands each one to the variant's execute, which updates the
 * sampling flag and the EEPROM and queues replies. encodeSample turns one sample into that
 * variant's reports or frame. All output goes into a WireOutput, which keeps each report or frame
 * as its own unit so that whole units can be dropped. makeWireProtocol picks the variant from the
 * profile.
 */
#include "sim/engine/wire_protocol.h"

#include <cstring>

namespace vitrelsim {
namespace {

// Little-endian: the bytes 0x34, 0x12 give 0x1234.
uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void putLe16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Only 12 bits of a sample travel; the upper bits are always sent as zero.
uint16_t sampleBits(uint16_t v) { return v & 0x0FFF; }

class CommandProtocol final : public WireProtocol {
public:
    explicit CommandProtocol(const DeviceProfile &p) : WireProtocol(p, 5, false) {}

    // Every report repeats the sample's counter, so the receiver can group up to seven reports of
    // one sample. II and III are always sent; the others go out only as the profile allows, and
    // the digital pair also needs the sample's withDigital flag.
    void encodeSample(const DeviceSample &s, WireOutput &out) const override
    {
        addReport(out, code::kSampleII, s.counter, sampleBits(s.ii));
        addReport(out, code::kSampleIII, s.counter, sampleBits(s.iii));
        if (profile_.chest)
            addReport(out, code::kSampleChest, s.counter, sampleBits(s.chest));
        if (profile_.aux) {
            addReport(out, code::kSampleAI1, s.counter, sampleBits(s.ai1));
            addReport(out, code::kSampleAI2, s.counter, sampleBits(s.ai2));
        }
        if (profile_.digital && s.withDigital) {
            addReport(out, code::kSampleDI1, s.counter, s.di1 ? 1 : 0);
            addReport(out, code::kSampleDI2, s.counter, s.di2 ? 1 : 0);
        }
    }

private:
    void execute(const uint8_t *c, WireOutput &out) override
    {
        const uint8_t command = c[0];
        const uint16_t data = le16(c + 1);
        switch (command) {
        case code::kStop:
            sampling_ = false;
            break;
        case code::kPing:
            addReport(out, code::kPing, data, 0);
            break;
        case code::kVersion:
            addReport(out, code::kVersion, static_cast<uint16_t>(profile_.firmware),
                      static_cast<uint16_t>(profile_.hardware));
            break;
        case code::kEepromWrite:
            // The high byte of data is the address and the low byte is the value, so data 0x0A55
            // stores 0x55 at address 0x0A.
            eeprom_[(data >> 8) & 0xFF] = static_cast<uint8_t>(data & 0xFF);
            break;
        case code::kEepromRead:
            // The whole 16-bit data is the address, so any address from 256 up answers
            // kEepromError instead of a stored byte.
            addReport(out, code::kEepromRead, data, data < kEepromSize ? eeprom_[data] : kEepromError);
            break;
        default:
            break;
        }
        // Every command is acknowledged, known or not, after its own reply and before any samples.
        addReport(out, code::kProcessed, command, 0);
        // Set after the acknowledgement so that the processed report comes before the first sample
        // report.
        if (command == code::kStartAdc)
            sampling_ = true;
    }
};

class StreamProtocol final : public WireProtocol {
public:
    // Starts already sampling. With a one-byte command size, each received byte goes to execute
    // and is dropped, so nothing is ever left pending.
    explicit StreamProtocol(const DeviceProfile &p) : WireProtocol(p, 1, true) {}

    void encodeSample(const DeviceSample &s, WireOutput &out) const override
    {
        // Two fixed leading bytes, then counter, II, III and chest; the chest field is filled
        // whatever the profile says.
        uint8_t frame[10] = {0xCD, 0xAB};
        putLe16(frame + 2, s.counter);
        putLe16(frame + 4, sampleBits(s.ii));
        putLe16(frame + 6, sampleBits(s.iii));
        putLe16(frame + 8, sampleBits(s.chest));
        out.add(frame, sizeof frame);
    }

private:
    // The stream variant listens to nothing; what the computer sends is read and forgotten.
    void execute(const uint8_t *, WireOutput &) override {}
};

class LegacyProtocol final : public WireProtocol {
public:
    // Three-byte commands and no acknowledgement; sampling stays off until kLegacyStartAdc
    // arrives.
    explicit LegacyProtocol(const DeviceProfile &p) : WireProtocol(p, 3, false) {}

    void encodeSample(const DeviceSample &s, WireOutput &out) const override
    {
        // The fields are swapped against the command variant: data1 carries the sample and data2
        // the counter.
        addReport(out, code::kLegacyRightChannel, sampleBits(s.ii), s.counter);
        addReport(out, code::kLegacyLeftChannel, sampleBits(s.iii), s.counter);
    }

private:
    void execute(const uint8_t *c, WireOutput &out) override
    {
        const uint16_t data = le16(c + 1);
        // kStartAdc is not handled here, so code 2 falls into the silent default.
        switch (c[0]) {
        case code::kStop:
            sampling_ = false; // and says nothing, as the old firmware does
            break;
        case code::kPing:
            addReport(out, code::kPing, data, 0);
            break;
        case code::kVersion:
            addReport(out, code::kVersion, static_cast<uint16_t>(profile_.firmware), 0);
            break;
        case code::kEepromWrite:
            eeprom_[(data >> 8) & 0xFF] = static_cast<uint8_t>(data & 0xFF);
            break;
        case code::kEepromRead:
            addReport(out, code::kEepromRead, data, data < kEepromSize ? eeprom_[data] : kEepromError);
            break;
        case code::kLegacyStartAdc:
            sampling_ = true;
            break;
        default: // keepalive and unknown codes: nothing to say
            break;
        }
    }
};

} // namespace

void WireOutput::add(const uint8_t *bytes, size_t n)
{
    // The start offset is taken before appending, so each unit begins where the previous one
    // ended.
    starts_.push_back(bytes_.size());
    bytes_.insert(bytes_.end(), bytes, bytes + n);
}

void WireOutput::clear()
{
    bytes_.clear();
    starts_.clear();
}

size_t WireOutput::unitSize(size_t i) const
{
    // The last unit runs to the end of the bytes: with starts 0, 5 and 10 and 20 bytes in all,
    // unit 2 is 10 bytes long.
    const size_t end = i + 1 < starts_.size() ? starts_[i + 1] : bytes_.size();
    return end - starts_[i];
}

WireProtocol::WireProtocol(const DeviceProfile &profile, size_t commandSize, bool sampling)
    : profile_(profile), sampling_(sampling), commandSize_(commandSize)
{
    std::memset(eeprom_, 0xFF, sizeof eeprom_); // an erased EEPROM
}

void WireProtocol::receive(const uint8_t *data, size_t n, WireOutput &out)
{
    size_t i = 0;
    // A command split across calls is finished first from the front of the new bytes; if they
    // still fall short, it keeps waiting. Example with 5-byte commands: with 2 bytes pending and 9
    // arriving, the first 3 finish it, one more command runs from offset 3, and the byte at offset
    // 8 waits.
    if (!pending_.empty()) {
        while (i < n && pending_.size() < commandSize_)
            pending_.push_back(data[i++]);
        if (pending_.size() < commandSize_)
            return;
        execute(pending_.data(), out);
        pending_.clear();
    }
    for (; i + commandSize_ <= n; i += commandSize_)
        execute(data + i, out);
    pending_.assign(data + i, data + n);
}

void WireProtocol::addReport(WireOutput &out, uint8_t reportCode, uint16_t data1, uint16_t data2)
{
    // The code byte, then data1 and data2 little-endian, five bytes in all.
    uint8_t report[5] = {reportCode};
    putLe16(report + 1, data1);
    putLe16(report + 3, data2);
    out.add(report, sizeof report);
}

std::unique_ptr<WireProtocol> makeWireProtocol(const DeviceProfile &profile)
{
    // Command is also the result for any variant value not listed.
    switch (profile.variant) {
    case WireVariant::Stream:
        return std::make_unique<StreamProtocol>(profile);
    case WireVariant::Legacy:
        return std::make_unique<LegacyProtocol>(profile);
    case WireVariant::Command:
        break;
    }
    return std::make_unique<CommandProtocol>(profile);
}

} // namespace vitrelsim
