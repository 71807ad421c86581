#pragma once
// MCompactInt: a signed integer of any length as sign and little-endian magnitude, with a packed
// stream form of one header byte and up to 31 bytes.

#include "foundation/mstring.h"

#include <cstdint>
#include <vector>

class MBaseStream;

class MCompactInt {
public:
    static constexpr int kMaxPackedBytes = 31;

    MCompactInt() = default;
    MCompactInt(int32_t value) : MCompactInt(static_cast<int64_t>(value)) {}
    MCompactInt(int64_t value);
    // From sign and little-endian magnitude bytes (zero bytes at the top are dropped).
    MCompactInt(bool negative, std::vector<uint8_t> magnitude);

    bool IsZero() const { return magnitude_.empty(); }
    bool IsNegative() const { return negative_; }
    int Length() const { return static_cast<int>(magnitude_.size()); }
    const std::vector<uint8_t> &Magnitude() const { return magnitude_; }

    // Saturating conversions.
    int32_t AsInt32() const;
    int64_t AsInt64() const;

    // "0x" or "-0x", then two upper-case digits per magnitude byte, least significant byte first.
    MString ToHexText() const;
    // The inverse of ToHexText; false for anything else.
    static bool FromHexText(const MString &text, MCompactInt &out);

    bool Equal(const MCompactInt &other) const;
    bool Less(const MCompactInt &other) const;
    int CompareTo(const MCompactInt &other) const;

    // False when the magnitude is too long for the packed form.
    bool Write(MBaseStream &stream) const;
    bool Read(MBaseStream &stream);

private:
    void Normalise();

    std::vector<uint8_t> magnitude_;
    bool negative_ = false;
};
