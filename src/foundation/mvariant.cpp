/*
 * Implements the variant's conversions, comparisons and serialised form. NumericKind decides what
 * a value becomes when assigned. Assign and the mixed-kind branch of CompareWith both rest on it:
 * different kinds are converted with the As functions to the larger numeric kind and compared
 * there. Less, Equal and Greater each test for one answer of CompareWith, so an unordered pair
 * makes all three false.
 */
#include "foundation/mvariant.h"

#include "foundation/mbasestream.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// Truncation toward zero that saturates instead of leaving the range (NaN gives 0).
template <typename Int>
Int truncateSaturated(double x)
{
    if (std::isnan(x))
        return 0;
    // For int32, lo is -2147483648 and hi is 2147483648, both exact in a double. So 3e9 gives
    // INT32_MAX, -1e10 gives INT32_MIN and -2.7 truncates to -2.
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double hi = -lo; // 2^(bits-1): the first value past the top
    if (x <= lo)
        return std::numeric_limits<Int>::min();
    if (x >= hi)
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(x);
}

// A decimal integer text whose value lies outside 32 bits would wrap when stored as an integer;
// such texts are kept as reals. Hexadecimal texts are bit patterns and keep their low 32 bits.
bool decimalOutOfInt32(const MString &text)
{
    std::u16string_view s = text.View();
    if (s.find_first_of(u"xX") != std::u16string_view::npos)
        return false;
    // Signs and leading zeros are passed over by starting at the first non-zero digit. More than
    // 10 significant digits cannot fit; otherwise the text is parsed and range-checked. For
    // example, "-2147483649" has 10 digits, parses below INT32_MIN and so is out of range. A text
    // of zeros only has no such digit and counts as in range.
    const size_t first = s.find_first_of(u"123456789");
    if (first == std::u16string_view::npos)
        return false;
    const size_t last = s.find_last_of(u"0123456789");
    if (last - first + 1 > 10)
        return true;
    const int64_t v = text.ToInt64();
    return v < INT32_MIN || v > INT32_MAX;
}

template <typename T>
int orderOf(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

MVariantKind MVariant::NumericKind() const
{
    switch (Kind()) {
    case vkEmpty:
    case vkInt:
    case vkBlob:
        return Kind();
    case vkReal: {
        // A real counts as an integer only when it survives the round trip through int32
        // unchanged: 5.0 gives vkInt, while 5.5 and 3e9 give vkReal because 3e9 saturates to
        // 2147483647. NaN never equals itself, so it stays vkReal.
        const double x = std::get<double>(value_);
        return static_cast<double>(truncateSaturated<int32_t>(x)) == x ? vkInt : vkReal;
    }
    case vkString: {
        const MString &s = std::get<MString>(value_);
        if (s.IsIntegerText(true))
            return decimalOutOfInt32(s) ? vkReal : vkInt;
        return s.IsRealText() ? vkReal : vkString;
    }
    case vkCompact: {
        const int length = std::get<MCompactInt>(value_).Length();
        // Compact integers are classed by Length alone: under 4 counts as int, under 8 as real,
        // and longer ones stay compact.
        return length < 4 ? vkInt : (length < 8 ? vkReal : vkCompact);
    }
    }
    return vkEmpty;
}

// Empty, int and blob sources are copied as they are; the others go through NumericKind, so a real
// 7.0 is stored as the int 7.
void MVariant::Assign(const MVariant &source)
{
    if (&source == this)
        return;
    MVariantKind target = source.Kind();
    if (target == vkReal || target == vkString || target == vkCompact)
        target = source.NumericKind();
    switch (target) {
    case vkEmpty:
        value_ = std::monostate();
        break;
    case vkInt:
        value_ = source.AsInt();
        break;
    case vkReal:
        value_ = source.AsReal();
        break;
    case vkString:
        value_ = source.AsString();
        break;
    case vkBlob:
        value_ = *source.AsBlob();
        break;
    case vkCompact:
        value_ = source.AsCompactInt();
        break;
    }
}

// Blobs and empty values give 0; reals saturate, so 1e12 gives 2147483647.
int32_t MVariant::AsInt() const
{
    switch (Kind()) {
    case vkInt:
        return std::get<int32_t>(value_);
    case vkReal:
        return truncateSaturated<int32_t>(std::get<double>(value_));
    case vkString:
        return std::get<MString>(value_).ToInt32();
    case vkCompact:
        return std::get<MCompactInt>(value_).AsInt32();
    default:
        return 0;
    }
}

double MVariant::AsReal() const
{
    switch (Kind()) {
    case vkInt:
        return std::get<int32_t>(value_);
    case vkReal:
        return std::get<double>(value_);
    case vkString:
        return std::get<MString>(value_).ToReal();
    case vkCompact:
        return static_cast<double>(std::get<MCompactInt>(value_).AsInt64());
    default:
        return 0;
    }
}

MString MVariant::AsString() const
{
    switch (Kind()) {
    case vkInt:
        return MString::FromInt64(std::get<int32_t>(value_));
    case vkReal:
        return MString::FromReal(std::get<double>(value_), 10, 5);
    case vkString:
        return std::get<MString>(value_);
    case vkBlob:
        return MString(u"BLOB");
    case vkCompact:
        return std::get<MCompactInt>(value_).ToHexText();
    default:
        return MString();
    }
}

MCompactInt MVariant::AsCompactInt() const
{
    switch (Kind()) {
    case vkInt:
        return MCompactInt(std::get<int32_t>(value_));
    case vkReal:
        // Values beyond 64 bits saturate to the int64 ends. Text goes through ToReal, so a long
        // integer text loses precision past 2^53.
        return MCompactInt(truncateSaturated<int64_t>(std::get<double>(value_)));
    case vkString:
        return MCompactInt(truncateSaturated<int64_t>(std::get<MString>(value_).ToReal()));
    case vkCompact:
        return std::get<MCompactInt>(value_);
    default:
        return MCompactInt();
    }
}

// Same kinds compare directly: strings with MString::Compare, blobs only as equal or unordered,
// and reals with NaN unordered. Mixed kinds compare at the larger numeric kind in enum order. For
// example, int 5 against text "5.5" compares as reals, 5.0 < 5.5, while int 5 against text "abc"
// compares as the strings "5" and "abc".
MVariant::Order MVariant::CompareWith(const MVariant &other) const
{
    auto fromInt = [](int r) { return r < 0 ? Order::Less : (r > 0 ? Order::Greater : Order::Equal); };
    auto reals = [](double a, double b) {
        if (a < b)
            return Order::Less;
        if (a > b)
            return Order::Greater;
        // Reached only when one side is NaN, which is neither less, greater nor equal.
        return a == b ? Order::Equal : Order::Unordered;
    };
    if (Kind() == other.Kind()) {
        switch (Kind()) {
        case vkEmpty:
            return Order::Equal;
        case vkInt:
            return fromInt(orderOf(std::get<int32_t>(value_), std::get<int32_t>(other.value_)));
        case vkReal:
            return reals(std::get<double>(value_), std::get<double>(other.value_));
        case vkString:
            return fromInt(MString::Compare(std::get<MString>(value_), std::get<MString>(other.value_)));
        case vkBlob:
            return *AsBlob() == *other.AsBlob() ? Order::Equal : Order::Unordered;
        case vkCompact:
            return fromInt(std::get<MCompactInt>(value_).CompareTo(std::get<MCompactInt>(other.value_)));
        }
    }
    // Empty against another kind takes the other's numeric kind, so it compares as 0 against
    // numbers and as the empty text against strings.
    switch (std::max(NumericKind(), other.NumericKind())) {
    case vkInt:
        return fromInt(orderOf(AsInt(), other.AsInt()));
    case vkReal:
        return reals(AsReal(), other.AsReal());
    case vkString:
        return fromInt(MString::Compare(AsString(), other.AsString()));
    case vkCompact:
        return fromInt(AsCompactInt().CompareTo(other.AsCompactInt()));
    default: // empty, or a blob against another kind: never the same buffer
        return Order::Unordered;
    }
}

bool MVariant::Equal(const MVariant &other) const { return CompareWith(other) == Order::Equal; }
bool MVariant::Less(const MVariant &other) const { return CompareWith(other) == Order::Less; }
bool MVariant::Greater(const MVariant &other) const { return CompareWith(other) == Order::Greater; }

// The kind goes first as an int32 so that Read knows which payload follows; empty writes the kind
// alone. Reals are stored as their raw 64-bit pattern, so NaN and -0 come back unchanged.
bool MVariant::Write(MBaseStream &stream) const
{
    if (!mstreamio::WriteI32(stream, Kind()))
        return false;
    switch (Kind()) {
    case vkEmpty:
        return true;
    case vkInt:
        return mstreamio::WriteI32(stream, std::get<int32_t>(value_));
    case vkReal:
        return mstreamio::WriteU64(stream, std::bit_cast<uint64_t>(std::get<double>(value_)));
    case vkString:
        return std::get<MString>(value_).Write(stream);
    case vkBlob:
        return std::get<MBlob>(value_).Write(stream);
    case vkCompact:
        return std::get<MCompactInt>(value_).Write(stream);
    }
    return false;
}

bool MVariant::Read(MBaseStream &stream)
{
    // A failure before a payload is stored leaves the value empty; a failed text read still stores
    // whatever MString::Read left in text.
    value_ = std::monostate();
    int32_t kind = 0;
    if (!mstreamio::ReadI32(stream, kind))
        return false;
    switch (kind) {
    case vkInt: {
        int32_t v = 0;
        if (!mstreamio::ReadI32(stream, v))
            return false; // a cut-off number is a failure, not a value made of what was there
        value_ = v;
        return true;
    }
    case vkReal: {
        uint64_t bits = 0;
        if (!mstreamio::ReadU64(stream, bits))
            return false;
        value_ = std::bit_cast<double>(bits);
        return true;
    }
    case vkString: {
        MString text;
        const bool ok = text.Read(stream);
        value_ = std::move(text);
        return ok;
    }
    case vkBlob: {
        MBlob blob;
        if (!blob.Read(stream))
            return false;
        value_ = std::move(blob);
        return true;
    }
    case vkCompact: {
        MCompactInt number;
        if (!number.Read(stream))
            return false;
        value_ = std::move(number);
        return true;
    }
    default: // empty and unknown kinds carry nothing more
        return true;
    }
}
