// Feeds bytes to the HTTP response reader twice, whole and in pieces whose sizes come from the
// input itself; both readings must agree, whatever the bytes.
#include "update/http_response.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Tight limits, so that short inputs already reach each one: 2048 header bytes, 20 header lines, a
// 4096-byte body and a 64-byte chunk-size line.
http::ResponseParser::Limits SmallLimits()
{
    http::ResponseParser::Limits limits;
    limits.maxHeaderBytes = 2048;
    limits.maxHeaderLines = 20;
    limits.maxBodyBytes = 4096;
    limits.maxChunkLineBytes = 64;
    return limits;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte only picks the piece sizes and never reaches either parser.
    const uint8_t seed = data[0];
    ++data;
    --size;

    http::ResponseParser whole(SmallLimits());
    whole.Feed(data, size);
    // Taken before Closed(), so it can be compared with the pieces parser at the same point,
    // before either learns the input ended.
    const bool completeBeforeClose = whole.IsComplete();
    whole.Closed();

    http::ResponseParser pieces(SmallLimits());
    size_t pos = 0;
    // The first piece is 1 to 7 bytes, and each later one is 1 to 13: seed 0 gives 1, 9, 10, 2 and
    // so on.
    unsigned step = seed % 7 + 1;
    while (pos < size) {
        const size_t n = step < size - pos ? step : size - pos;
        pieces.Feed(data + pos, n);
        pos += n;
        step = (step * 5 + 3) % 13 + 1;
    }
    Check(pieces.IsComplete() == completeBeforeClose);
    pieces.Closed();

    Check(whole.CurrentState() == pieces.CurrentState());
    Check(whole.StatusCode() == pieces.StatusCode());
    Check(whole.Body() == pieces.Body());
    Check(whole.HeaderLines().Count() == pieces.HeaderLines().Count());
    // These limits are checked on the whole parser only; the equalities above carry them over to
    // the pieces.
    Check(whole.Body().size() <= SmallLimits().maxBodyBytes);
    Check(whole.HeaderLines().Count() <= static_cast<int>(SmallLimits().maxHeaderLines));
    Check(whole.IsComplete() || whole.IsFailed());
    return 0;
}
