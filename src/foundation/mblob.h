#pragma once
// MBlob: a byte buffer held by value (copies are deep) with a capacity of 0 to 1,000,000,000 bytes.

#include <cstdint>
#include <vector>

class MBaseStream;

class MBlob {
public:
    static constexpr int64_t kMaxCapacity = 1'000'000'000;

    MBlob() = default;
    MBlob(const void *data, int64_t length) { Assign(data, length); }

    // False (nothing changed) outside 0..kMaxCapacity or when memory runs out.
    bool SetCapacity(int64_t capacity);
    int64_t Capacity() const { return capacity_; }
    // The used size; grows the capacity when needed.
    bool SetSize(int64_t size);
    int64_t Size() const { return static_cast<int64_t>(bytes_.size()); }
    bool Assign(const void *data, int64_t length);

    uint8_t *Data() { return bytes_.data(); }
    const uint8_t *Data() const { return bytes_.data(); }
    const std::vector<uint8_t> &Bytes() const { return bytes_; }

    bool operator==(const MBlob &other) const { return bytes_ == other.bytes_; }

    // int32 used size, then the bytes.
    bool Write(MBaseStream &stream) const;
    bool Read(MBaseStream &stream);

private:
    std::vector<uint8_t> bytes_;
    int64_t capacity_ = 0;
};
