#pragma once
// LZO1X-1 compression for the file container, initialised once for the whole process.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mlzo {

// True when the library initialised and passed its self-test.
bool Available();

// Compresses `length` bytes; false when the library is unavailable or fails.
bool Compress(const uint8_t *data, size_t length, std::vector<uint8_t> &out);

// Bounds-checked decompression that must give exactly `expectedLength` bytes.
bool Decompress(const uint8_t *data, size_t length, size_t expectedLength, std::vector<uint8_t> &out);

// Sum of the bytes, each 0..255, modulo 2^32: the container's check of compressed data.
uint32_t ByteSum(const uint8_t *data, size_t length);

} // namespace mlzo
