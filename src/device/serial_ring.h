#pragma once
// Fixed ring of bytes between a serial port's worker thread and its users. Not locked: the owner
// holds its lock around every call.
//
// Appending stops at the first byte that finds the ring full. PutBack returns the most recently
// taken bytes to the head, in order, but never more than the free space: appends refill the freed
// slots from their far end, so the slots just before the read position still hold the taken bytes.

#include <array>
#include <cstddef>
#include <cstdint>

class SerialRing {
public:
    static constexpr std::size_t kCapacity = 60000;

    std::size_t Count() const { return count_; }
    std::size_t Free() const { return kCapacity - count_; }

    // Returns how many bytes went in.
    std::size_t Append(const std::uint8_t *data, std::size_t size);
    // Takes up to `size` bytes from the head; returns how many.
    std::size_t Take(std::uint8_t *buffer, std::size_t size);
    // Puts back up to `size` of the bytes taken last; returns how many.
    std::size_t PutBack(std::size_t size);
    void Clear();

private:
    std::array<std::uint8_t, kCapacity> bytes_{};
    std::size_t read_ = 0;
    std::size_t write_ = 0;
    std::size_t count_ = 0;
};
