// Stream readers of texts, variants and tree nodes over arbitrary bytes. The first byte picks the
// reader; the rest is the stream.
#include "foundation/mcompactint.h"
#include "foundation/mstream.h"
#include "foundation/mstring.h"
#include "foundation/mvararray.h"
#include "foundation/mvariant.h"

#include <cstddef>
#include <cstdint>

namespace {

// The text operations that parse or search what was read.
void exercise(const MString &text)
{
    (void)text.ToInt64();
    (void)text.ToReal();
    (void)text.IsIntegerText(true);
    (void)text.IsRealText();
    (void)text.Trim();
    (void)text.LowerCopy();
    (void)text.ToUtf8();
    (void)text.ToCodePage(1251);
    (void)text.Between(0, false, MString(u"="), MString(u";"));
    (void)text.Replace(MString(u"a"), MString(u"bb"), true);
    MVariant target;
    // A variant holding the text is assigned, then converted to a compact integer, so that text
    // goes through the conversion from text.
    target.Assign(MVariant(text));
    (void)target.AsCompactInt();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An empty input has no selector byte.
    if (size == 0)
        return 0;
    MStream stream;
    if (size > 1)
        stream.Write(data + 1, static_cast<int64_t>(size - 1));
    stream.Seek(0);
    // The selector byte modulo 4 picks the reader: for example 6 gives 2 (compact integers), and
    // 3, 7, 11 and so on fall to the tree.
    switch (data[0] % 4) {
    case 0: {
        MString text;
        // Reads texts one after another until a read fails, at the end of the stream or at the
        // first bad text.
        while (text.Read(stream))
            exercise(text);
        break;
    }
    case 1: {
        MVariant a, b;
        // Variants are read in pairs; when the second read fails, the loop ends and the first of
        // that pair is never compared.
        while (a.Read(stream) && b.Read(stream)) {
            (void)a.Less(b);
            (void)a.Equal(b);
            exercise(a.AsString());
        }
        break;
    }
    case 2: {
        MCompactInt number;
        while (number.Read(stream)) {
            MStream out;
            (void)number.Write(out);
            (void)number.ToHexText();
        }
        break;
    }
    default: {
        MVarArray tree;
        // Only one tree is read from the stream; any bytes after it are ignored.
        if (tree.Read(stream)) {
            MStream out;
            (void)tree.Write(out);
        }
        break;
    }
    }
    return 0;
}
