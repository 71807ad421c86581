/*
 * Takes fixed-size frames from the receive ring under its lock, hunting byte by byte for the sync
 * word, then passes each parsed frame through a three-frame window that delivers the middle frame
 * only when its neighbours agree with it. Bytes spent hunting or on frames that were not believed
 * count as bad, and accepted frames count as good; every full window of bytes yields the garbage
 * verdict. The window is cleared whenever the handler's clock generation changes, so frames from
 * different clock runs are never judged together.
 */
#include "device/stream_decoder.h"

#include "device/device_codes.h"

#include <cstdlib>

bool StreamFrameWindow::Plausible(const StreamFrame &q, const StreamFrame &p, const StreamFrame &n)
{
    // Counters wrap at 65536: with q at 65530 and p at 4, pc becomes 65540, so d1 = 10.
    long pc = p.counter;
    if (q.counter > p.counter)
        pc += 65536;
    long nc = n.counter;
    if (pc > n.counter)
        nc += 65536;
    const long d1 = pc - q.counter;
    const long d2 = nc - pc;
    // Steps must be positive and within a factor of two of each other: d1 = 10 with d2 = 25 fails.
    if (d1 <= 0 || d2 <= 0 || d2 > 2 * d1 || d1 > 2 * d2)
        return false;
    const auto close = [](std::uint16_t x, std::uint16_t y) { return std::abs(int(x) - int(y)) <= kMaxJump; };
    return close(p.a, q.a) && close(n.a, p.a) && close(p.b, q.b) && close(n.b, p.b) && close(p.c, q.c) &&
           close(n.c, p.c);
}

bool StreamFrameWindow::Push(const StreamFrame &newest, StreamFrame &accepted)
{
    bool ok = false;
    // The first two pushes only fill the window; the frame accepted is the middle one, so output
    // lags one frame behind input.
    if (count_ >= 2 && Plausible(q_, p_, newest)) {
        accepted = p_;
        ok = true;
    }
    q_ = p_;
    p_ = newest;
    if (count_ < 2)
        ++count_;
    return ok;
}

StreamDecoder::StreamDecoder(SampleDataHandler &handler) : handler_(handler) {}

void StreamDecoder::Reset()
{
    window_.Clear();
    windowGood_ = 0;
    windowBad_ = 0;
    garbage_ = false;
    generationKnown_ = false;
}

void StreamDecoder::NoteBytes(std::uint64_t good, std::uint64_t bad)
{
    windowGood_ += good;
    windowBad_ += bad;
    const std::uint64_t total = windowGood_ + windowBad_;
    if (total < kGarbageWindowBytes)
        return;
    // Strictly more than half: 2500 bad bytes out of 5000 still count as a stream.
    garbage_ = 2 * windowBad_ > total;
    windowGood_ = 0;
    windowBad_ = 0;
}

void StreamDecoder::Deliver(const StreamFrame &frame)
{
    const double time = handler_.AdvanceClock(frame.counter, kTick);
    handler_.Store(InputChannel::II, time, frame.a & 0x0FFF);
    handler_.Store(InputChannel::III, time, frame.b & 0x0FFF);
    handler_.Store(InputChannel::V, time, frame.c & 0x0FFF);
}

void StreamDecoder::Run(StreamByteSource &source)
{
    std::uint8_t bytes[kFrameSize];
    for (;;) {
        StreamFrame frame;
        {
            CAutoLock lock(source.RingLock());
            // Needs more than one frame's worth of bytes; with exactly ten held, the run waits.
            if (source.ReceivedCount() <= kFrameSize)
                return;
            if (source.TakeReceived(bytes, kFrameSize) != kFrameSize)
                return;
            // Hunt for the sync word one byte at a time while there is room to find a whole frame.
            while (ReadLe16(bytes) != kSync && source.ReceivedCount() + kFrameSize > 2 * kFrameSize) {
                // Returns nine of the ten bytes, so the next take starts one byte later.
                source.PutBackReceived(kFrameSize - 1);
                NoteBytes(0, 1);
                if (source.TakeReceived(bytes, kFrameSize) != kFrameSize)
                    return;
            }
            if (ReadLe16(bytes) != kSync) {
                source.PutBackReceived(kFrameSize);
                return;
            }
        }
        frame.counter = ReadLe16(bytes + 2);
        frame.a = ReadLe16(bytes + 4);
        frame.b = ReadLe16(bytes + 6);
        frame.c = ReadLe16(bytes + 8);

        // A clock set back to zero starts a new run: frames kept from the old one are not neighbours.
        const std::uint64_t generation = handler_.ClockGeneration();
        if (!generationKnown_ || generation != generation_) {
            window_.Clear();
            generation_ = generation;
            generationKnown_ = true;
        }
        StreamFrame accepted;
        if (window_.Push(frame, accepted)) {
            Deliver(accepted);
            ++accepted_;
            NoteBytes(kFrameSize, 0);
        } else {
            NoteBytes(0, kFrameSize);
        }
    }
}
