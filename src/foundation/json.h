#pragma once
// A small JSON value with a strict reader and a writer, for the command-line tool's output and the
// readable sources of data files. Text is UTF-8. Object members keep the order they were added in.
//
// Numbers: a literal without '.', 'e' or 'E' is an integer and must fit 64 bits; any other is a
// real. The writer gives integers as integers and reals in the shortest form that reads back to the
// same double, always with a '.' or an exponent so that a real stays a real.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class JsonValue {
public:
    enum class Type { Null, Bool, Integer, Real, String, Array, Object };
    using Member = std::pair<std::string, JsonValue>;

    JsonValue() = default;
    JsonValue(std::nullptr_t) {}
    JsonValue(bool value) : type_(Type::Bool), integer_(value ? 1 : 0) {}
    JsonValue(int value) : type_(Type::Integer), integer_(value) {}
    JsonValue(int64_t value) : type_(Type::Integer), integer_(value) {}
    JsonValue(double value) : type_(Type::Real), real_(value) {}
    JsonValue(std::string text) : type_(Type::String), text_(std::move(text)) {}
    JsonValue(const char *text) : type_(Type::String), text_(text ? text : "") {}
    static JsonValue MakeArray();
    static JsonValue MakeObject();

    Type GetType() const { return type_; }
    bool IsNull() const { return type_ == Type::Null; }
    bool IsNumber() const { return type_ == Type::Integer || type_ == Type::Real; }

    bool AsBool() const { return integer_ != 0; }
    int64_t AsInteger() const { return type_ == Type::Real ? static_cast<int64_t>(real_) : integer_; }
    double AsReal() const { return type_ == Type::Real ? real_ : static_cast<double>(integer_); }
    const std::string &AsString() const { return text_; }

    // Arrays.
    const std::vector<JsonValue> &Items() const { return items_; }
    JsonValue &Append(JsonValue value);
    // Objects: Set replaces a member of the same name or adds one at the end.
    const std::vector<Member> &Members() const { return members_; }
    JsonValue &Set(const std::string &name, JsonValue value);
    const JsonValue *Find(std::string_view name) const;
    size_t Size() const { return type_ == Type::Array ? items_.size() : members_.size(); }

private:
    Type type_ = Type::Null;
    int64_t integer_ = 0;
    double real_ = 0;
    std::string text_;
    std::vector<JsonValue> items_;
    std::vector<Member> members_;
};

struct JsonLimits {
    size_t maxDepth = 512;
    size_t maxBytes = size_t{256} << 20;
};

// False with `error` saying what is wrong and where ("line 3, column 7: ..."); `out` is then null.
bool JsonParse(std::string_view text, JsonValue &out, std::string &error, const JsonLimits &limits = {});

// Compact when indent is 0, else pretty-printed with that many spaces per level. Non-finite reals,
// which JSON cannot hold, are written as null.
std::string JsonWrite(const JsonValue &value, int indent = 0);
// The shortest text that reads back as the same double, with '.' or an exponent.
std::string JsonRealText(double value);
// A JSON string literal, quotes included.
std::string JsonQuote(std::string_view text);
