/*
 * Wraps the LZO1X-1 library for the stream container. Available initialises the library once and
 * gates the other calls. Compress packs a buffer into a vector sized for the worst case, and
 * Decompress expands into a vector that grows only as the decompressor asks for room. ByteSum
 * gives the check value that is stored beside packed data.
 */
#include "foundation/mlzo.h"

#include <lzo/lzo1x.h>

#include <algorithm>
#include <mutex>
#include <new>

namespace mlzo {

bool Available()
{
    static std::once_flag once;
    static bool ok = false;
    // call_once makes concurrent first callers wait for a single lzo_init; later calls only read
    // ok.
    std::call_once(once, [] { ok = lzo_init() == LZO_E_OK; });
    return ok;
}

bool Compress(const uint8_t *data, size_t length, std::vector<uint8_t> &out)
{
    if (!Available() || (!data && length > 0))
        return false;
    try {
        std::vector<lzo_align_t> work(LZO1X_1_MEM_COMPRESS / sizeof(lzo_align_t) + 1);
        // Reserves room for input that does not shrink: 1600 bytes get 1600 + 100 + 67 = 1767
        // bytes, and outLength then carries back the part actually used.
        out.resize(length + length / 16 + 67);
        lzo_uint outLength = out.size();
        if (lzo1x_1_compress(data, length, out.data(), &outLength, work.data()) != LZO_E_OK)
            return false;
        out.resize(outLength);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

bool Decompress(const uint8_t *data, size_t length, size_t expectedLength, std::vector<uint8_t> &out)
{
    if (!Available() || !data)
        return false;
    // The stored length is outside input: start from a buffer in proportion to the real data and
    // grow only while the decompressor asks for more, so a forged length cannot claim gigabytes.
    size_t capacity = std::min(expectedLength, std::max<size_t>(length * 8, 65536));
    try {
        while (true) {
            out.resize(capacity);
            lzo_uint outLength = capacity;
            int rc = lzo1x_decompress_safe(data, length, out.data(), &outLength, nullptr);
            if (rc == LZO_E_OK) {
                // Data that decode but end early or late mean the stored length is wrong, so this
                // still counts as a failure.
                if (outLength != expectedLength)
                    return false;
                out.resize(outLength);
                return true;
            }
            if (rc != LZO_E_OUTPUT_OVERRUN || capacity >= expectedLength)
                return false;
            // Example: 1,000 packed bytes claiming 1,000,000 start at 65,536, then grow to
            // 131,072, 262,144 and 524,288; that last one passes half the claim, so the next try
            // is exactly 1,000,000.
            capacity = capacity > expectedLength / 2 ? expectedLength : capacity * 2;
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
}

uint32_t ByteSum(const uint8_t *data, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum += data[i];
    return sum;
}

} // namespace mlzo
