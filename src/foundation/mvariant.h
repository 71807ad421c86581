#pragma once
// MVariant: a tagged value (empty, 32-bit integer, double, text, bytes, arbitrary-length integer)
// with the program's conversions, cross-kind comparisons and serialised form.

#include "foundation/mblob.h"
#include "foundation/mcompactint.h"
#include "foundation/mstring.h"

#include <cstdint>
#include <variant>

class MBaseStream;

enum MVariantKind : int32_t { vkEmpty = 0, vkInt = 1, vkReal = 2, vkString = 3, vkBlob = 4, vkCompact = 5 };

class MVariant {
public:
    MVariant() = default;
    MVariant(int32_t value) : value_(value) {}
    MVariant(double value) : value_(value) {}
    MVariant(const char16_t *text) : value_(MString(text)) {}
    MVariant(const char *utf8) : value_(MString(utf8)) {}
    MVariant(const MString &text) : value_(text) {}
    MVariant(const MBlob &blob) : value_(blob) {}
    MVariant(const MCompactInt &value) : value_(value) {}

    // Copies keep the kind exactly; Assign is the converting assignment.
    MVariant(const MVariant &) = default;
    MVariant(MVariant &&) noexcept = default;
    MVariant &operator=(const MVariant &) = default;
    MVariant &operator=(MVariant &&) noexcept = default;

    MVariantKind Kind() const { return static_cast<MVariantKind>(value_.index()); }
    bool IsEmpty() const { return Kind() == vkEmpty; }
    void Clear() { value_ = std::monostate(); }

    // The kind this value takes when assigned: whole reals and number texts become numbers.
    MVariantKind NumericKind() const;
    // Replaces the value by a copy of `source`, converted to the source's numeric kind when the
    // source is a real, a text or a compact integer.
    void Assign(const MVariant &source);

    int32_t AsInt() const;
    double AsReal() const;
    MString AsString() const;
    MCompactInt AsCompactInt() const;
    // The blob, or null when the value is not one.
    const MBlob *AsBlob() const { return std::get_if<MBlob>(&value_); }
    MBlob *AsBlob() { return std::get_if<MBlob>(&value_); }

    // Cross-kind comparisons: values of different kinds compare at the larger numeric kind.
    // Some pairs (blobs, NaN) are unordered: neither less, equal nor greater.
    bool Equal(const MVariant &other) const;
    bool Less(const MVariant &other) const;
    bool Greater(const MVariant &other) const;
    bool LessOrEqual(const MVariant &other) const { return Less(other) || Equal(other); }
    bool GreaterOrEqual(const MVariant &other) const { return Greater(other) || Equal(other); }

    bool Write(MBaseStream &stream) const;
    bool Read(MBaseStream &stream);

private:
    enum class Order { Less, Equal, Greater, Unordered };
    Order CompareWith(const MVariant &other) const;

    std::variant<std::monostate, int32_t, double, MString, MBlob, MCompactInt> value_;
};
