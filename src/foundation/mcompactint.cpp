/*
 * Holds an integer as a sign and little-endian magnitude bytes with no zero top byte and a zero
 * that is never negative, so each value has one form. Fixed-width conversions saturate, text is
 * hexadecimal with the lowest byte first, and the stream form packs the magnitude behind one
 * header byte.
 */
#include "foundation/mcompactint.h"

#include "foundation/mbasestream.h"

#include <algorithm>

MCompactInt::MCompactInt(int64_t value)
{
    negative_ = value < 0;
    // Negating as unsigned keeps INT64_MIN exact: 0 - 2^63 wraps to 2^63, stored as eight bytes
    // with a top byte of 0x80.
    uint64_t magnitude = negative_ ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    while (magnitude != 0) {
        magnitude_.push_back(static_cast<uint8_t>(magnitude));
        magnitude >>= 8;
    }
}

MCompactInt::MCompactInt(bool negative, std::vector<uint8_t> magnitude)
    : magnitude_(std::move(magnitude)), negative_(negative)
{
    Normalise();
}

void MCompactInt::Normalise()
{
    while (!magnitude_.empty() && magnitude_.back() == 0)
        magnitude_.pop_back();
    if (magnitude_.empty())
        negative_ = false; // there is only one zero
}

int32_t MCompactInt::AsInt32() const
{
    // More than four magnitude bytes cannot fit; shorter ones go through AsInt64 and are clamped,
    // so 0x80000000 gives INT32_MAX.
    const int64_t v = magnitude_.size() > 4 ? (negative_ ? -INT32_MAX : INT32_MAX) : AsInt64();
    return static_cast<int32_t>(std::clamp<int64_t>(v, -INT32_MAX - 1, INT32_MAX));
}

int64_t MCompactInt::AsInt64() const
{
    if (magnitude_.size() > 8)
        return negative_ ? -INT64_MAX : INT64_MAX;
    uint64_t m = 0;
    for (size_t i = magnitude_.size(); i-- > 0;)
        m = m << 8 | magnitude_[i];
    if (!negative_)
        return m > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(m);
    if (m > static_cast<uint64_t>(INT64_MAX))
        return m == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -INT64_MAX;
    return -static_cast<int64_t>(m);
}

MString MCompactInt::ToHexText() const
{
    if (magnitude_.empty())
        return MString(u"0x0");
    static const char digits[] = "0123456789ABCDEF";
    std::string text = negative_ ? "-0x" : "0x";
    // Bytes are emitted least significant first, so 0x1F5 prints as "0xF501".
    for (uint8_t b : magnitude_) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return MString(text);
}

bool MCompactInt::FromHexText(const MString &text, MCompactInt &out)
{
    std::u16string_view s = text.View();
    bool negative = false;
    if (!s.empty() && s[0] == u'-') {
        negative = true;
        s.remove_prefix(1);
    }
    if (s.size() < 3 || s[0] != u'0' || (s[1] != u'x' && s[1] != u'X'))
        return false;
    s.remove_prefix(2);
    // Zero is accepted as "0x0"; "-0x0" falls through and fails the even-length check below, while
    // "0x00" parses and normalises to zero.
    if (s == u"0" && !negative) {
        out = MCompactInt();
        return true;
    }
    auto hex = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    };
    if (s.size() % 2 != 0 || s.size() / 2 > 255)
        return false;
    std::vector<uint8_t> magnitude;
    for (size_t i = 0; i < s.size(); i += 2) {
        const int hi = hex(s[i]), lo = hex(s[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        magnitude.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    out = MCompactInt(negative, std::move(magnitude));
    return true;
}

int MCompactInt::CompareTo(const MCompactInt &other) const
{
    // Different signs settle the order; otherwise magnitudes compare by length, then from the top
    // byte down, which relies on Normalise. For -2 against -1 the magnitude order 1 is flipped to
    // -1.
    if (negative_ != other.negative_)
        return negative_ ? -1 : 1;
    int magnitudeOrder = 0;
    if (magnitude_.size() != other.magnitude_.size()) {
        magnitudeOrder = magnitude_.size() < other.magnitude_.size() ? -1 : 1;
    } else {
        for (size_t i = magnitude_.size(); i-- > 0;) {
            if (magnitude_[i] != other.magnitude_[i]) {
                magnitudeOrder = magnitude_[i] < other.magnitude_[i] ? -1 : 1;
                break;
            }
        }
    }
    // A larger magnitude is a smaller value below zero.
    return negative_ ? -magnitudeOrder : magnitudeOrder;
}

bool MCompactInt::Equal(const MCompactInt &other) const { return CompareTo(other) == 0; }
bool MCompactInt::Less(const MCompactInt &other) const { return CompareTo(other) < 0; }

bool MCompactInt::Write(MBaseStream &stream) const
{
    // The packed bytes are the magnitude shifted right by two; its low two bits go in the header.
    std::vector<uint8_t> packed(magnitude_.size());
    // For 0x1F5, magnitude F5 01: the low bits 01 go to the header, packed[0] is 0x3D with 01 from
    // the next byte in its top two bits (0x7D), packed[1] is 0 and is trimmed, so the header is
    // 1<<3|1 = 0x09 and one byte follows.
    for (size_t i = 0; i < magnitude_.size(); ++i) {
        const unsigned next = i + 1 < magnitude_.size() ? magnitude_[i + 1] : 0;
        packed[i] = static_cast<uint8_t>(magnitude_[i] >> 2 | (next & 3) << 6);
    }
    while (!packed.empty() && packed.back() == 0)
        packed.pop_back();
    if (packed.size() > static_cast<size_t>(kMaxPackedBytes))
        return false;
    const uint8_t low = magnitude_.empty() ? 0 : magnitude_[0] & 3;
    const uint8_t header = static_cast<uint8_t>(packed.size() << 3 | (negative_ ? 4 : 0) | low);
    if (!mstreamio::WriteU8(stream, header))
        return false;
    return packed.empty() || stream.Write(packed.data(), static_cast<int64_t>(packed.size()));
}

bool MCompactInt::Read(MBaseStream &stream)
{
    magnitude_.clear();
    negative_ = false;
    uint8_t header = 0;
    if (!mstreamio::ReadU8(stream, header))
        return false;
    const size_t count = header >> 3;
    std::vector<uint8_t> packed(count);
    if (!mstreamio::ReadExact(stream, packed.data(), static_cast<int64_t>(count)))
        return false;
    // One byte more than was read, since the header supplies the lowest two bits; each packed byte
    // gives six bits to its own byte and its top two to the next, and Normalise drops a zero top
    // byte.
    magnitude_.resize(count + 1);
    magnitude_[0] = header & 3;
    for (size_t i = 0; i < count; ++i) {
        magnitude_[i] = static_cast<uint8_t>(magnitude_[i] | (packed[i] & 0x3F) << 2);
        magnitude_[i + 1] = static_cast<uint8_t>(packed[i] >> 6);
    }
    negative_ = (header & 4) != 0;
    Normalise();
    return true;
}
