/*
 * Reads and writes language file content: the signature with its zero byte, the language's own and
 * English names, an int32 entry count, then for each entry five texts and an int32 kind. Load and
 * LoadFromMemory unpack the file container into an MStream and pass it to Read. Save serialises
 * with Write into a memory stream and writes a temporary file that is renamed over the target.
 * Read returns NotLang when nothing usable was found and Partial when the header came through but
 * the entries did not.
 */
#include "i18n/lang_file.h"

#include "foundation/fileutils.h"
#include "foundation/mbasestream.h"
#include "foundation/mstream.h"

#include <cstdio>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>

namespace langfile {

namespace {

// The smallest stored entry: five empty texts and the kind.
constexpr int64_t kMinEntryBytes = 5 * 4 + 4;

// The field order must match Write. Reading stops at the first failing field and may leave the
// entry half filled; the caller then discards it.
bool ReadEntry(MBaseStream &stream, LangEntry &entry)
{
    return entry.Key.Read(stream) && entry.Source.Read(stream) && entry.Translated.Read(stream) &&
           entry.SourceHint.Read(stream) && entry.TranslatedHint.Read(stream) &&
           mstreamio::ReadI32(stream, entry.Kind);
}

// Rewinds first so that Read starts at the signature wherever loading left the stream position.
ReadResult FromStream(MStream &stream, LangContent &out, bool headerOnly, MString &why)
{
    stream.Seek(0);
    return Read(stream, out, headerOnly, why);
}

} // namespace

// out is reset first, so a failure never leaves older content in it. On Partial, the entries read
// before the failure stay in out. With headerOnly the result is only Ok or NotLang.
ReadResult Read(MBaseStream &stream, LangContent &out, bool headerOnly, MString &why)
{
    out = LangContent();
    char signature[kSignatureSize];
    if (!mstreamio::ReadExact(stream, signature, kSignatureSize) ||
        std::memcmp(signature, kSignature, kSignatureSize) != 0) {
        why = u"not a language file (no signature)";
        return ReadResult::NotLang;
    }
    if (!out.Language.Read(stream) || !out.EnglishName.Read(stream)) {
        why = u"the language names are damaged";
        out = LangContent();
        return ReadResult::NotLang;
    }
    if (headerOnly)
        return ReadResult::Ok;

    int32_t count = 0;
    if (!mstreamio::ReadI32(stream, count)) {
        why = u"the entry count is missing";
        return ReadResult::Partial;
    }
    if (count < 0) {
        why = MString(u"negative entry count ") + MString(count);
        return ReadResult::Partial;
    }
    // Never trust the count for memory: the data left bounds how many entries can follow.
    const int64_t left = stream.GetSize() - stream.GetPosition();
    // For example, 1,000 bytes left allow at most 41 entries of 24 bytes, whatever count the file
    // claims.
    const int64_t fits = left > 0 ? left / kMinEntryBytes : 0;
    try {
        // This only caps the up-front reservation. The loop still tries count entries and stops at
        // the first damaged one.
        out.Entries.reserve(static_cast<size_t>(std::min<int64_t>(count, fits)));
    } catch (const std::bad_alloc &) {
        why = u"out of memory";
        return ReadResult::Partial;
    }
    for (int32_t i = 0; i < count; ++i) {
        LangEntry entry;
        if (!ReadEntry(stream, entry)) {
            why = MString(u"entry ") + MString(i) + u" of " + MString(count) + u" is damaged or cut short";
            return ReadResult::Partial;
        }
        out.Entries.push_back(std::move(entry));
    }
    return ReadResult::Ok;
}

// More entries than an int32 can count are refused before anything is written. A write failure
// returns false with the stream partly written, which Save then discards.
bool Write(MBaseStream &stream, const LangContent &content)
{
    if (content.Entries.size() > static_cast<size_t>(INT32_MAX))
        return false;
    if (!stream.Write(kSignature, kSignatureSize) || !content.Language.Write(stream) ||
        !content.EnglishName.Write(stream) ||
        !mstreamio::WriteI32(stream, static_cast<int32_t>(content.Entries.size())))
        return false;
    for (const LangEntry &e : content.Entries) {
        if (!e.Key.Write(stream) || !e.Source.Write(stream) || !e.Translated.Write(stream) ||
            !e.SourceHint.Write(stream) || !e.TranslatedHint.Write(stream) || !mstreamio::WriteI32(stream, e.Kind))
            return false;
    }
    return true;
}

// Open failures report the errno text, and folders are rejected. The container read is limited to
// kMaxFileBytes.
ReadResult Load(const MString &path, LangContent &out, bool headerOnly, MString &why)
{
    out = LangContent();
    FileHandle file(OpenForReading(path));
    if (!file) {
        why = MString(u"cannot open: ") + MString(std::strerror(errno));
        return ReadResult::NotLang;
    }
    if (IsFolderHandle(file.Get())) {
        why = u"it is a folder, not a file";
        return ReadResult::NotLang;
    }
    MStream stream;
    MString said;
    if (!stream.LoadFromHandle(file.Get(), true, kMaxFileBytes, &said)) {
        why = MString(u"not a readable container: ") + said;
        return ReadResult::NotLang;
    }
    return FromStream(stream, out, headerOnly, why);
}

ReadResult LoadFromMemory(const uint8_t *bytes, size_t length, LangContent &out, MString &why)
{
    out = LangContent();
    MStream stream;
    MString said;
    if (!stream.LoadFromMemory(bytes, length, true, kMaxFileBytes, &said)) {
        why = MString(u"not a readable container: ") + said;
        return ReadResult::NotLang;
    }
    return FromStream(stream, out, false, why);
}

bool Save(const MString &path, const LangContent &content)
{
    MStream stream;
    if (!Write(stream, content))
        return false;
    // Written beside the target and renamed over it, so a failed write keeps the old file.
    const MString native = NativePath(path);
    if (native.IsEmpty())
        return false;
    const MString temporary = native + u".tmp";
    FileHandle file(OpenForWriting(temporary));
    if (!file)
        return false;
    // fsync puts the data on disk before the rename, and a failed Close also counts as a failure.
    bool ok = stream.SaveToHandle(file.Get(), true) && ::fsync(file.Get()) == 0;
    ok = file.Close() && ok;
    if (ok)
        ok = std::rename(temporary.ToUtf8().c_str(), native.ToUtf8().c_str()) == 0;
    // After any failure the temporary file is removed and the target stays as it was.
    if (!ok)
        ::unlink(temporary.ToUtf8().c_str());
    return ok;
}

} // namespace langfile
