#pragma once
// The stream variant: a continuous run of 10-byte frames (sync 0xABCD, counter, II, III, V) with
// no commands and no checksum. A frame is believed only when its two neighbours agree with it: the
// counter steps must be positive and within a factor of two of each other, and no channel may jump
// by more than 500 counts. That drops the frames a single garbled byte would otherwise put on the
// trace.

#include "device/sample_data_handler.h"
#include "foundation/mlock.h"

#include <cstddef>
#include <cstdint>

struct StreamFrame {
    std::uint16_t counter = 0;
    std::uint16_t a = 0; // lead II
    std::uint16_t b = 0; // lead III
    std::uint16_t c = 0; // chest electrode V
};

// The three latest frames; a frame is judged once a frame before and after it have arrived.
class StreamFrameWindow {
public:
    static constexpr int kMaxJump = 500;

    // Adds the newest frame; true with `accepted` set when the frame before it passes.
    bool Push(const StreamFrame &newest, StreamFrame &accepted);
    void Clear() { count_ = 0; }

    static bool Plausible(const StreamFrame &q, const StreamFrame &p, const StreamFrame &n);

private:
    StreamFrame q_, p_;
    int count_ = 0;
};

// Where the frames come from: the serial port's receive ring.
class StreamByteSource {
public:
    virtual ~StreamByteSource() = default;
    virtual CCritSection &RingLock() = 0;
    virtual std::size_t ReceivedCount() = 0;
    virtual std::size_t TakeReceived(std::uint8_t *buffer, std::size_t size) = 0;
    virtual std::size_t PutBackReceived(std::size_t size) = 0;
};

class StreamDecoder {
public:
    static constexpr std::uint16_t kSync = 0xABCD;
    static constexpr std::size_t kFrameSize = 10;
    static constexpr double kTick = 4e-6;
    // Bytes are judged in windows of this size: when more than half of a window went to frames
    // that were not believed or to hunting for the sync word, the line carries no stream.
    static constexpr std::uint64_t kGarbageWindowBytes = 5000;

    explicit StreamDecoder(SampleDataHandler &handler);

    // Decodes every whole frame the source holds; what is left waits for the next run.
    void Run(StreamByteSource &source);
    // Forgets the frames kept for judging and the garbage count (a new connection).
    void Reset();

    // The verdict of the last whole window.
    bool ReceivingGarbage() const { return garbage_; }
    std::uint64_t AcceptedFrames() const { return accepted_; }

private:
    void Deliver(const StreamFrame &frame);
    void NoteBytes(std::uint64_t good, std::uint64_t bad);

    SampleDataHandler &handler_;
    StreamFrameWindow window_;
    std::uint64_t generation_ = 0;
    bool generationKnown_ = false;
    std::uint64_t windowGood_ = 0;
    std::uint64_t windowBad_ = 0;
    bool garbage_ = false;
    std::uint64_t accepted_ = 0;
};
