// Whatever comes down the line goes through the report parser of the command protocol and the
// stream decoder, with samples landing in real resamplers: nothing may crash, hang or read out of
// bounds, whatever the lengths, codes and counters say.
#include "device/com_link_core.h"
#include "device/device_codes.h"
#include "device/sample_data_handler.h"
#include "device/stream_decoder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace {

class BytesSource : public StreamByteSource {
public:
    BytesSource(const std::uint8_t *data, std::size_t size) : bytes_(data, data + size) {}
    CCritSection &RingLock() override { return lock_; }
    std::size_t ReceivedCount() override { return bytes_.size(); }
    std::size_t TakeReceived(std::uint8_t *buffer, std::size_t size) override
    {
        taken_.clear();
        std::size_t n = 0;
        for (; n < size && !bytes_.empty(); ++n) {
            buffer[n] = bytes_.front();
            taken_.push_back(bytes_.front());
            bytes_.pop_front();
        }
        return n;
    }
    std::size_t PutBackReceived(std::size_t size) override
    {
        size = std::min(size, taken_.size());
        for (std::size_t i = 0; i < size; ++i)
            bytes_.push_front(taken_[taken_.size() - 1 - i]);
        taken_.resize(taken_.size() - size);
        return size;
    }

private:
    CCritSection lock_;
    std::deque<std::uint8_t> bytes_;
    std::vector<std::uint8_t> taken_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::array<TimeInterpolator, 14> inputs;
    AcquisitionClock clock;
    SampleDataHandler samples(clock, inputs);
    samples.SetRecordUserInputs(true);
    samples.SetFirmwareVersion(size > 0 ? data[0] % 12 : 10);

    ComLinkCore core({});
    core.decodesReports = true;
    for (int code = DeviceCode::StartAdc; code <= DeviceCode::LastUserCommand; ++code) {
        CommandStruct &entry = core.table[code];
        entry.code = static_cast<std::uint8_t>(code);
        entry.handler = [&samples](const DeviceReport &r) { samples.Handle(r.code, r.data1, r.data2); };
    }
    core.table[220].handler = [](const DeviceReport &r) {
        unsigned sum = 0;
        for (int i = 0; i < r.length && i < DeviceReport::kMaxPayload; ++i)
            sum += r.payload[static_cast<std::size_t>(i)];
        (void)sum;
    };
    core.connected.store(true);
    core.closed.store(false);
    core.received.Push(data, static_cast<std::int64_t>(size));
    // Every step either decodes or consumes; stop once neither happens.
    for (std::int64_t before = -1; core.received.Size() != before;) {
        before = core.received.Size();
        core.ParseStep();
    }

    StreamDecoder decoder(samples);
    BytesSource source(data, size);
    decoder.Run(source);
    return 0;
}
