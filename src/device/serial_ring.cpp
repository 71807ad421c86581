/*
 * Copies bytes in and out in at most two pieces, up to the array's end and then from slot 0;
 * positions wrap modulo the capacity, and the count tells full from empty when they meet.
 */
#include "device/serial_ring.h"

#include <algorithm>
#include <cstring>

std::size_t SerialRing::Append(const std::uint8_t *data, std::size_t size)
{
    const std::size_t n = std::min(size, Free());
    // With write_ at 59990 and n = 25, first = 10 go here and the other 15 go from slot 0.
    const std::size_t first = std::min(n, kCapacity - write_);
    std::memcpy(bytes_.data() + write_, data, first);
    std::memcpy(bytes_.data(), data + first, n - first);
    write_ = (write_ + n) % kCapacity;
    count_ += n;
    return n;
}

std::size_t SerialRing::Take(std::uint8_t *buffer, std::size_t size)
{
    const std::size_t n = std::min(size, count_);
    const std::size_t first = std::min(n, kCapacity - read_);
    std::memcpy(buffer, bytes_.data() + read_, first);
    std::memcpy(buffer + first, bytes_.data(), n - first);
    read_ = (read_ + n) % kCapacity;
    count_ -= n;
    return n;
}

std::size_t SerialRing::PutBack(std::size_t size)
{
    const std::size_t n = std::min(size, Free());
    read_ = (read_ + kCapacity - n) % kCapacity;
    count_ += n;
    return n;
}

void SerialRing::Clear()
{
    read_ = 0;
    write_ = 0;
    count_ = 0;
}
