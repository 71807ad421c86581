// corvanta-cli tree: a container file as readable JSON, and back.
//
// Each node is {"key": K, "value": V, "children": [...]}. Values: null (empty), integers, reals
// (always written with '.' or an exponent), strings, {"blob": "<hex bytes>"},
// {"compact": "<hex text>"}, and {"real": "NaN" | "Infinity" | "-Infinity"} for what JSON numbers
// cannot hold. When building, a number with '.', 'e' or 'E' is a real, one without is an integer
// and must fit 32 bits (write 3000000000.0 for a real, or a compact integer). Kinds are kept as
// written; children are sorted by key and a key may not appear twice under one node.
#include "cli_command.h"
#include "cli_json_source.h"

#include "foundation/fileutils.h"
#include "foundation/json.h"
#include "foundation/mvararray.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const char *const kUsage = "tree dump FILE | tree build IN.json OUT";

// Two lowercase digits per byte, high nibble first: the byte 0xA5 becomes "a5", and zero bytes
// give "".
std::string hexBytes(const uint8_t *data, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Any kind not listed, the empty variant included, becomes JSON null; build reads null back as an
// empty variant.
JsonValue variantToJson(const MVariant &v)
{
    switch (v.Kind()) {
    case vkInt:
        return JsonValue(v.AsInt());
    case vkReal: {
        const double x = v.AsReal();
        // Non-finite reals go into a {"real": …} object because a JSON number cannot hold them.
        if (std::isfinite(x))
            return JsonValue(x);
        JsonValue special = JsonValue::MakeObject();
        // NaN is tested first, because it is neither above nor below zero.
        special.Set("real", std::isnan(x) ? "NaN" : (x > 0 ? "Infinity" : "-Infinity"));
        return special;
    }
    case vkString:
        return JsonValue(v.AsString().ToUtf8());
    case vkBlob: {
        JsonValue blob = JsonValue::MakeObject();
        blob.Set("blob", hexBytes(v.AsBlob()->Data(), static_cast<size_t>(v.AsBlob()->Size())));
        return blob;
    }
    case vkCompact: {
        JsonValue compact = JsonValue::MakeObject();
        compact.Set("compact", v.AsCompactInt().ToHexText().ToUtf8());
        return compact;
    }
    default:
        return JsonValue();
    }
}

// Recurses through the children in the order the tree holds them; each level adds one object and
// one array to the JSON's depth.
JsonValue nodeToJson(const MVarArray &node)
{
    JsonValue out = JsonValue::MakeObject();
    out.Set("key", variantToJson(node.Key));
    out.Set("value", variantToJson(node.Value));
    JsonValue children = JsonValue::MakeArray();
    for (int i = 0; i < node.ChildCount(); ++i)
        children.Append(nodeToJson(*node.Child(i)));
    out.Set("children", std::move(children));
    return out;
}

// Accepts upper- and lowercase digits; an empty string gives an empty vector and true. On failure,
// out is left resized and partly filled.
bool hexToBytes(const std::string &hex, std::vector<uint8_t> &out)
{
    if (hex.size() % 2 != 0)
        return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    out.resize(hex.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        const int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // For "a5": hi is 10 and lo is 5, so the byte is 10 << 4 | 5 = 165.
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

// Builds variants of exactly the kind written; `error` names the place and the fault.
class TreeBuilder {
public:
    // The message of the first fault only, as "where: what", where being a path such as
    // "root.children[2].value".
    std::string error;

    // Checks go from the outside in and stop at the first fault: object shape, depth, unknown
    // members, key and value, then each child recursively, then duplicate keys. A missing "key" or
    // "value" leaves that part of node as it was, and a missing "children" makes a leaf.
    bool Node(const JsonValue &json, MVarArray &node, const std::string &where, int depth)
    {
        if (json.GetType() != JsonValue::Type::Object)
            return Fail(where, "a node must be an object with \"key\", \"value\" and \"children\"");
        // The root is depth 0, so nesting up to kMaxDepth inclusive is accepted.
        if (depth > MVarArray::kMaxDepth)
            return Fail(where, "nodes nested deeper than " + std::to_string(MVarArray::kMaxDepth));
        for (const auto &member : json.Members()) {
            if (member.first != "key" && member.first != "value" && member.first != "children")
                return Fail(where, "unknown member \"" + member.first + "\"");
        }
        const JsonValue *key = json.Find("key");
        const JsonValue *value = json.Find("value");
        if ((key && !Variant(*key, node.Key, where + ".key")) || (value && !Variant(*value, node.Value, where + ".value")))
            return false;
        const JsonValue *children = json.Find("children");
        if (!children)
            return true;
        if (children->GetType() != JsonValue::Type::Array)
            return Fail(where + ".children", "must be an array");
        // The size is checked before SetChildCount, so an oversized array is refused before any
        // memory is allocated for it.
        if (children->Size() > static_cast<size_t>(MVarArray::kMaxChildren))
            return Fail(where + ".children", "more than " + std::to_string(MVarArray::kMaxChildren) + " children");
        if (!node.SetChildCount(static_cast<int>(children->Size())))
            return Fail(where + ".children", "out of memory");
        for (size_t i = 0; i < children->Size(); ++i) {
            const std::string at = where + ".children[" + std::to_string(i) + "]";
            // The index in the path is the child's place in the JSON array; sorting comes only
            // after all children are built.
            if (!Node(children->Items()[i], *node.Child(static_cast<int>(i)), at, depth + 1))
                return false;
        }
        // After sorting, equal keys sit next to each other, so comparing each child with the one
        // before finds every duplicate in one pass.
        node.SortChildren();
        for (int i = 1; i < node.ChildCount(); ++i) {
            if (node.Child(i)->Key.Equal(node.Child(i - 1)->Key))
                return Fail(where + ".children", "key " + JsonWrite(variantToJson(node.Child(i)->Key)) + " appears twice");
        }
        return true;
    }

private:
    // Returns false so callers can write "return Fail(...)".
    bool Fail(const std::string &where, const std::string &what)
    {
        error = where + ": " + what;
        return false;
    }

    bool Variant(const JsonValue &json, MVariant &out, const std::string &where)
    {
        switch (json.GetType()) {
        case JsonValue::Type::Null:
            out = MVariant();
            return true;
        case JsonValue::Type::Integer: {
            const int64_t v = json.AsInteger();
            // 3000000000 exceeds INT32_MAX (2147483647) and is refused; the message suggests the
            // real or compact form instead.
            if (v < INT32_MIN || v > INT32_MAX)
                return Fail(where, "integer " + std::to_string(v) + " does not fit 32 bits (write " +
                                       std::to_string(v) + ".0 for a real, or a compact integer)");
            out = MVariant(static_cast<int32_t>(v));
            return true;
        }
        // A real keeps its kind even when it holds a whole number, so 2.0 is stored as a real and
        // not as an integer.
        case JsonValue::Type::Real:
            out = MVariant(json.AsReal());
            return true;
        case JsonValue::Type::String:
            out = MVariant(MString::FromUtf8(json.AsString()));
            return true;
        case JsonValue::Type::Object:
            return Tagged(json, out, where);
        default:
            return Fail(where, "true, false and arrays are not values of a tree");
        }
    }

    bool Tagged(const JsonValue &json, MVariant &out, const std::string &where)
    {
        // A tagged value is an object with exactly one member whose value is a string; anything
        // else is refused before the tag is looked at.
        if (json.Size() != 1 || json.Members()[0].second.GetType() != JsonValue::Type::String)
            return Fail(where, "expected {\"blob\": hex}, {\"compact\": hex text} or {\"real\": \"NaN\"}");
        const std::string &tag = json.Members()[0].first;
        const std::string &text = json.Members()[0].second.AsString();
        if (tag == "blob") {
            std::vector<uint8_t> bytes;
            if (!hexToBytes(text, bytes))
                return Fail(where, "a blob is an even number of hexadecimal digits");
            MBlob blob;
            // Assign can fail, so the size is checked here rather than assumed.
            if (!blob.Assign(bytes.data(), static_cast<int64_t>(bytes.size())))
                return Fail(where, "blob too large");
            out = MVariant(blob);
            return true;
        }
        if (tag == "compact") {
            MCompactInt number;
            if (!MCompactInt::FromHexText(MString::FromUtf8(text), number))
                return Fail(where, "a compact integer is written as \"0x\" or \"-0x\" and two hexadecimal digits per byte, lowest byte first");
            // Numbers whose Length() is over 32 are refused even though the hex text parsed.
            if (number.Length() > 32)
                return Fail(where, "compact integer too long to store");
            out = MVariant(number);
            return true;
        }
        if (tag == "real") {
            if (text == "NaN")
                out = MVariant(std::nan(""));
            else if (text == "Infinity")
                out = MVariant(HUGE_VAL);
            else if (text == "-Infinity")
                out = MVariant(-HUGE_VAL);
            else
                return Fail(where, "a real given as text is \"NaN\", \"Infinity\" or \"-Infinity\"");
            return true;
        }
        return Fail(where, "unknown tag \"" + tag + "\"");
    }
};

// The tree is printed as one JSON document indented by 2, the form build reads back.
int dump(const std::string &path)
{
    MVarArray tree;
    MString why;
    if (!tree.LoadFromFile(MString::FromUtf8(path), &why)) {
        std::fprintf(stderr, "corvanta-cli tree dump: %s: %s\n", path.c_str(), why.ToUtf8().c_str());
        return kCliFailed;
    }
    std::printf("%s\n", JsonWrite(nodeToJson(tree), 2).c_str());
    // stdout is flushed and checked so that a failed write, such as a full disk or a closed pipe,
    // gives a failure status and not 0.
    return std::fflush(stdout) == 0 ? kCliOk : kCliFailed;
}

int build(const std::string &in, const std::string &out)
{
    std::string text, error;
    if (!cliReadJsonSource(in, text, error)) {
        std::fprintf(stderr, "corvanta-cli tree build: cannot read %s: %s\n", in.c_str(), error.c_str());
        return kCliFailed;
    }
    JsonLimits limits;
    // Each tree level costs two JSON levels (the node object and its children array); the extra 8
    // leaves a margin for the root and for tagged value objects.
    limits.maxDepth = 2 * MVarArray::kMaxDepth + 8; // a node and its children array per level
    JsonValue json;
    // With these limits the parser refuses overly deep input before TreeBuilder's recursion sees
    // it.
    if (!JsonParse(text, json, error, limits)) {
        std::fprintf(stderr, "corvanta-cli tree build: %s: %s\n", in.c_str(), error.c_str());
        return kCliFailed;
    }
    MVarArray tree;
    TreeBuilder builder;
    if (!builder.Node(json, tree, "root", 0)) {
        std::fprintf(stderr, "corvanta-cli tree build: %s: %s\n", in.c_str(), builder.error.c_str());
        return kCliFailed;
    }
    // OUT is written only after the whole tree has been built without a fault, so invalid input
    // leaves OUT untouched.
    if (!tree.SaveToFile(MString::FromUtf8(out))) {
        std::fprintf(stderr, "corvanta-cli tree build: cannot write %s\n", out.c_str());
        return kCliFailed;
    }
    return kCliOk;
}

int runTree(const CliArgs &args)
{
    // The argument count is checked together with the subcommand, so "tree dump" with a missing or
    // extra file is a usage error.
    if (args.size() == 2 && args[0] == "dump")
        return dump(args[1]);
    if (args.size() == 3 && args[0] == "build")
        return build(args[1], args[2]);
    return cliUsageError(kUsage);
}

const CliCommand treeCommand("tree", kUsage, runTree);

} // namespace
