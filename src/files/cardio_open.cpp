/*
 * Opens recordings for reading. OpenCardioForReading checks the path and opens the view buffer. It
 * bounds, reads and parses the header bytes, then derives the chest flag, filter preset,
 * unfinished flag and warnings from the extras and the buffer. OpenRecording first converts an EDF
 * file or a WFDB header into a .cardio file with the import functions, then opens that file the
 * same way. Each failure is mapped onto a RecordingOpenFailure, and the extension test decides
 * which import runs, if any.
 */
#include "files/cardio_open.h"

#include "files/edf_import.h"
#include "files/wfdb_import.h"
#include "foundation/fileutils.h"
#include "signal/bufproxy.h"

#include <vector>

namespace {

MString LowerExtension(const MString &path)
{
    const MString lower = path.LowerCopy();
    const std::u16string_view text = lower.View();
    const size_t dot = text.find_last_of(u'.');
    const size_t slash = text.find_last_of(u"/\\");
    // A last dot inside a folder name, as in rec.v1\file, means there is no extension, so empty
    // text comes back. Otherwise the dot is kept, giving ".edf".
    if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && slash > dot))
        return MString();
    return MString(text.substr(dot));
}

} // namespace

// Matches any lowered extension containing edf, so "x.EDF" counts.
bool IsEdfRecordingPath(const MString &path) { return LowerExtension(path).Find(MString(u"edf")) >= 0; }

bool OpenCardioForReading(const MString &path, FileBuffer &buffer, CardioOpenResult &result, MString &why)
{
    // Clears the result first so that fields from a previous open never survive a failure.
    result = CardioOpenResult{};
    result.CardioPath = path;
    why = MString();
    if (path.IsEmpty() || !PathExists(path)) {
        why = u"the file does not exist";
        return false;
    }
    if (IsFolder(path)) {
        why = u"it is a folder, not a recording";
        return false;
    }
    if (!buffer.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, path, false) || !buffer.HasFile()) {
        why = u"the file cannot be opened for reading";
        return false;
    }
    const int length = buffer.HeaderLength();
    if (length <= 0) {
        why = u"not a recording: there is no header (its length is 0, or runs past the end of the file)";
        return false;
    }
    // The length is bounded before the vector below is allocated, so a damaged length fails here
    // instead of asking for a huge allocation.
    if (length > kCardioMaxHeaderBytes) {
        why = MString(u"not a recording: the header length ") + MString::FromInt64(length) +
              u" is beyond any real header";
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (!buffer.ReadHeader(bytes.data(), length)) {
        why = u"the header cannot be read";
        return false;
    }
    MString parseWhy;
    const CardioParse parsed = ParseCardioHeader(bytes.data(), bytes.size(), result.Header, parseWhy);
    if (parsed == CardioParse::Failed) {
        why = MString(u"not a recording: ") + parseWhy;
        return false;
    }
    // Damaged extras still let the file open: the parse message becomes a warning and the header
    // fields stand.
    if (parsed == CardioParse::ExtrasDamaged)
        result.Warning = parseWhy;
    const MVarArray *extra = &result.Header.Extra;
    const MVarArray *chest = extra->Find(MVariant(kCardioHasChestKey));
    // The chest flag needs both the header's flag and actual records on channel 6; either one
    // alone gives false.
    result.HasChest = chest && chest->Value.AsInt() != 0 && buffer.ChannelHasRecords(6);
    if (const MVarArray *filter = extra->Find(MVariant(kCardioFilterIndexKey)))
        result.FilterIndex = filter->Value.AsInt();
    if (const MVarArray *unfinished = extra->Find(MVariant(kCardioUnfinishedKey)))
        result.Unfinished = unfinished->Value.AsInt() != 0;
    result.DamagedTailBytes = buffer.DamagedTailBytes();
    if (result.DamagedTailBytes > 0) {
        const MString tail = MString(u"the file has a damaged tail of ") + MString::FromInt64(result.DamagedTailBytes) +
                             u" bytes after " + MString::FromReal(buffer.LastTime() - buffer.FirstTime(), 10, 1) +
                             u" s of recording; they are left out";
        // Appends a tail warning after any extras warning, separated by "; ".
        result.Warning = result.Warning.IsEmpty() ? tail : result.Warning + u"; " + tail;
    }
    return true;
}

bool OpenRecording(const MString &path, FileBuffer &buffer, CardioOpenResult &result, RecordingOpenFailure &failure)
{
    failure = RecordingOpenFailure{};
    result = CardioOpenResult{};
    if (path.IsEmpty() || !PathExists(path)) {
        failure.Missing = true;
        failure.Why = u"the file does not exist";
        return false;
    }
    // A recording of another format is converted into the .cardio file it is viewed as.
    MString file = path, note;
    // An EDF import that lacks leads II and III reports the signals' labels instead of a shown
    // text. Any other import failure shows the import's reason.
    if (IsEdfRecordingPath(path)) {
        EdfImportResult imported;
        if (!ImportEdf(path, buffer, imported)) {
            failure.Text = kEdfImportFailedText;
            failure.Why = imported.Why;
            if (imported.MissingLeads)
                failure.MissingLeadLabels = imported.Labels;
            else
                failure.Shown = imported.Why;
            return false;
        }
        file = imported.CardioPath, note = imported.Note;
    } else if (IsWfdbHeaderPath(path)) {
        WfdbImportResult imported;
        if (!ImportWfdb(path, {}, WfdbImportTarget(path), buffer, imported)) {
            failure.Text = kWfdbImportFailedText;
            failure.Why = imported.Why;
            failure.Shown = imported.Why;
            return false;
        }
        file = imported.CardioPath, note = imported.Note;
    }
    MString why;
    // An imported file passes the same checks as a .cardio file given directly. A file that cannot
    // be opened reports the unsupported-format text.
    if (!OpenCardioForReading(file, buffer, result, why)) {
        failure.Text = kUnsupportedFormatText;
        failure.Why = why;
        result.CardioPath = file;
        return false;
    }
    // The note is set only after opening, because OpenCardioForReading resets the whole result.
    result.Note = note;
    return true;
}
