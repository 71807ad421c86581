#pragma once
// MString: the program's text type. UTF-16 code units with their length, conversions to 8-bit
// code pages, lenient number parsing, duration texts, search, cut and replace.

#include <compare>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class MBaseStream;

class MString {
public:
    MString() = default;
    MString(const char16_t *text);                  // copied up to its first 0 unit
    MString(const char16_t *text, size_t length);   // exactly `length` units
    MString(const char *text);                      // system code page (UTF-8 here)
    MString(const char *text, unsigned codePage);
    MString(std::u16string_view text);
    MString(const std::string &utf8);
    // Decimal text of an integer; chars and bool are deliberately not integers here.
    template <std::integral I>
        requires(!std::is_same_v<I, bool> && !std::is_same_v<I, char> && !std::is_same_v<I, char16_t> &&
                 !std::is_same_v<I, char32_t> && !std::is_same_v<I, wchar_t> && !std::is_same_v<I, char8_t>)
    explicit MString(I value) : MString(FromInt64(static_cast<int64_t>(value)))
    {
    }

    MString(const MString &other) : text_(other.text_) {}
    MString(MString &&other) noexcept : text_(std::move(other.text_)) { other.text_.clear(); }
    MString &operator=(const MString &other);
    MString &operator=(MString &&other) noexcept;
    MString &operator=(const char16_t *text);
    MString &operator=(const char *text);

    // The text, never null: a static empty text for the empty string.
    const char16_t *c_str() const { return text_.c_str(); }
    std::u16string_view View() const { return text_; }
    uint32_t Length() const { return static_cast<uint32_t>(text_.size()); }
    bool IsEmpty() const { return text_.empty(); }
    char16_t operator[](size_t index) const { return text_[index]; }

    // The text in an 8-bit code page, 0-terminated; valid until the string changes or is converted again.
    const char *ToCodePage(unsigned codePage) const;
    std::string ToUtf8() const;
    static MString FromUtf8(std::string_view utf8);

    MString &operator+=(const MString &other);
    MString &operator+=(const char16_t *text);
    MString &operator+=(char16_t unit); // a 0 unit is not appended
    friend MString operator+(const MString &a, const MString &b);
    friend MString operator+(const MString &a, const char16_t *b);

    // Ordinal comparison by unsigned code unit; a prefix sorts first; empty sorts before anything.
    static int Compare(const MString &a, const MString &b);
    static bool Equals(const MString &a, const MString &b) { return a.text_ == b.text_; }
    static bool Equals(const MString &a, const char16_t *b);
    friend bool operator==(const MString &a, const MString &b) { return Equals(a, b); }
    friend bool operator==(const MString &a, const char16_t *b) { return Equals(a, b); }
    friend std::strong_ordering operator<=>(const MString &a, const MString &b) { return Compare(a, b) <=> 0; }

    // Zero-based index of `what` at or after `from`, or -1.
    int Find(const MString &what, int from = 0) const;
    MString Mid(int start, int count) const;
    MString Between(int start, bool caseSensitive, const MString &begin, const MString &end) const;
    MString Replace(const MString &what, const MString &with, bool all) const;
    MString Trim() const;
    void ToLower();
    void ToUpper();
    MString LowerCopy() const;

    // Stream form: int32 byte count 2 * (length + 1) (0 when empty), UTF-16LE units, one 0 unit.
    bool Write(MBaseStream &stream) const;
    bool Read(MBaseStream &stream);
    static constexpr int32_t kMaxStreamBytes = 10'000'000;

    bool IsIntegerText(bool allowHex) const;
    bool IsRealText() const;
    int64_t ToInt64() const;
    int32_t ToInt32() const { return static_cast<int32_t>(static_cast<uint32_t>(ToInt64())); }
    double ToReal() const;
    static MString FromInt64(int64_t value);
    // General format with `digits` significant digits (1..35); the fraction then cut to `decimals`.
    static MString FromReal(double value, int digits = 10, int decimals = 5);
    // "05s", "01:05", "01:02:05,500"; empty for negative values.
    static MString DurationText(double seconds);

private:
    void Changed() { narrow_.clear(); }

    std::u16string text_;
    mutable std::string narrow_;
};

// An owning list of strings.
class MList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    MString &operator[](int index) { return items_[static_cast<size_t>(index)]; }
    const MString &operator[](int index) const { return items_[static_cast<size_t>(index)]; }
    MString &Add(const MString &text)
    {
        items_.push_back(text);
        return items_.back();
    }
    void Insert(int index, const MString &text);
    void Remove(int index);
    void Clear() { items_.clear(); }
    int IndexOf(const MString &text) const;

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<MString> items_;
};
