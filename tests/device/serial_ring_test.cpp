/*
 * Runs each case in kRingCases on a fresh SerialRing as a list of Append, Take and PutBack steps.
 * Every step's returned count must match the case, and the ring's Count must never pass its
 * capacity. Appended bytes continue a running counter, so a Take with firstByte set checks both
 * where its bytes began and that each later byte is one more than the one before it, mod 256.
 */
#include "device/serial_ring.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

// Appended bytes count up (mod 256), so a take shows where its bytes came from and in what order.
struct Op {
    enum Kind { Append, Take, PutBack } kind;
    std::size_t size;
    std::size_t result;
    // Used only by Take, and only when the take returns bytes: buffer[0] must equal this value and
    // each later byte must count up from it.
    int firstByte = -1; // for Take: the value expected first, -1 = not checked
};

struct RingCase {
    const char *name;
    std::vector<Op> ops;
};

void PrintTo(const RingCase &c, std::ostream *out) { *out << c.name; }

constexpr std::size_t kFull = SerialRing::kCapacity;

// Worked example for the cut put-back case: fill to kFull and take bytes 0..99, so 100 slots are
// free; appending 70 leaves 30 free. PutBack(40) then returns only 30, and those are the last 30
// taken (70..99), so the next take starts at 70 and the one after it at 100.
const RingCase kRingCases[] = {
    {"append stops when full", {{Op::Append, kFull - 10, kFull - 10}, {Op::Append, 100, 10}, {Op::Append, 1, 0}}},
    {"a partial write's rest returns to the head in order",
     {{Op::Append, 100, 100}, {Op::Take, 100, 100, 0}, {Op::PutBack, 40, 40}, {Op::Take, 100, 40, 60}}},
    {"put back goes in front of bytes appended since",
     {{Op::Append, 100, 100}, {Op::Take, 100, 100, 0}, {Op::Append, 5, 5}, {Op::PutBack, 40, 40},
      {Op::Take, 45, 45, 60}}},
    {"put back is cut to the free space and keeps the freshest bytes",
     {{Op::Append, kFull, kFull}, {Op::Take, 100, 100, 0}, {Op::Append, 70, 70}, {Op::PutBack, 40, 30},
      {Op::Take, 30, 30, 70}, {Op::Take, 1, 1, 100 % 256}}},
    {"order survives the wrap from the end to the start",
     {{Op::Append, kFull - 50, kFull - 50}, {Op::Take, kFull - 50, kFull - 50, 0}, {Op::Append, 100, 100},
      {Op::Take, 100, 100, (kFull - 50) % 256}, {Op::PutBack, 100, 100}, {Op::Take, 100, 100, (kFull - 50) % 256}}},
    {"take from an empty ring", {{Op::Take, 10, 0}, {Op::Append, 3, 3}, {Op::Take, 10, 3, 0}}},
};

class SerialRingOps : public testing::TestWithParam<RingCase> {};

TEST_P(SerialRingOps, FollowTheRingRules)
{
    SerialRing ring;
    // Only bytes the ring accepted advance the counter, so after a short append the next Append
    // continues where the stored bytes ended.
    std::size_t appended = 0;
    // Sized to the capacity so that any single step, up to a full ring, fits in it.
    std::vector<std::uint8_t> buffer(kFull);
    for (std::size_t i = 0; i < GetParam().ops.size(); ++i) {
        const Op &op = GetParam().ops[i];
        std::size_t result = 0;
        switch (op.kind) {
        case Op::Append:
            for (std::size_t k = 0; k < op.size; ++k)
                buffer[k] = static_cast<std::uint8_t>(appended + k);
            result = ring.Append(buffer.data(), op.size);
            appended += result;
            break;
        case Op::Take:
            result = ring.Take(buffer.data(), op.size);
            // A take of zero bytes, or a step with no firstByte, skips the order check.
            if (op.firstByte >= 0 && result > 0) {
                EXPECT_EQ(buffer[0], op.firstByte) << "op " << i;
                for (std::size_t k = 1; k < result; ++k)
                    ASSERT_EQ(buffer[k], static_cast<std::uint8_t>(buffer[k - 1] + 1)) << "op " << i << " byte " << k;
            }
            break;
        case Op::PutBack:
            result = ring.PutBack(op.size);
            break;
        }
        EXPECT_EQ(result, op.result) << "op " << i;
        ASSERT_LE(ring.Count(), kFull);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialRingOps, testing::ValuesIn(kRingCases));

} // namespace
