/*
 * Builds user and log texts from pieces that are marked for translation or not, writes the
 * record's header into the view buffer's file, and opens records for viewing. WriteRecord updates
 * the in-memory header from the fields, and in device mode also the extras and the buffer's file;
 * it writes only when something changed. OpenRecord leaves the reading to OpenRecording and copies
 * the header and fields into the outcome. On a refusal, FailToOpen empties the buffer and the
 * header so that nothing of a previous record stays named.
 */
#include "files/cardio_file.h"

#include "files/cardio_open.h"
#include "files/edf_import.h"
#include "foundation/fileutils.h"

#include <cmath>
#include <vector>

namespace {

constexpr const char16_t *kEdfMissingLeadsText = u"В файле нет сигналов II и III. Его сигналы: ";
constexpr const char16_t *kWriteFailedText = u"Не удалось записать файл ";
constexpr const char16_t *kEmptyRecordHead = u"Файл ";
constexpr const char16_t *kEmptyRecordTail =
    u" корректный, но не содержит записи.\nСкорее всего, Вы забыли нажать на кнопку Запись (с красным "
    u"кружком).\nЕсли Вы уверены, что всё сделали правильно, пожалуйста, сообщите разработчику об этой "
    u"проблеме: ";
constexpr const char16_t *kContactText = u"адрес указан на странице «О программе».";

} // namespace

CardioText &CardioText::Own(const MString &text)
{
    pieces.push_back({text, true});
    return *this;
}

CardioText &CardioText::Plain(const MString &text)
{
    pieces.push_back({text, false});
    return *this;
}

MString CardioText::Text(const std::function<MString(const MString &)> &translate) const
{
    MString out;
    for (const Piece &p : pieces)
        out += p.own && translate ? translate(p.text) : p.text;
    return out;
}

bool CardioFile::IsEdfPath(const MString &path) { return IsEdfRecordingPath(path); }

bool CardioFile::OpenedUnfinished() const
{
    const MVarArray *unfinished = header_.Extra.Find(MVariant(kCardioUnfinishedKey));
    return unfinished && unfinished->Value.AsInt() != 0;
}

CardioWriteResult CardioFile::WriteRecord(const MString &path, const CardioWriteFields &fields, bool unfinished)
{
    CardioWriteResult result;
    // A viewed record keeps its own date (none is not "now"); a recording takes its start's.
    const double date = !fields.deviceMode                    ? header_.Date
                        : std::trunc(fields.startDate) != 0 ? fields.startDate
                                                            : fields.now;

    bool changed = false;
    // Any difference in notes, name or date marks the header changed; an unchanged viewed record
    // writes nothing.
    if (!(fields.notes == header_.Notes) || !(fields.name == header_.Name) || date != header_.Date) {
        header_.Notes = fields.notes;
        header_.Name = fields.name;
        header_.Date = date;
        changed = true;
    }

    FileBuffer &view = buffers_.view;
    if (fields.deviceMode) {
        // Device mode always writes, since its extras are rewritten on every call.
        changed = true;
        header_.Extra.Item(MVariant(kCardioFilterIndexKey)).Value = MVariant(fields.filterPreset);
        header_.Extra.Item(MVariant(kCardioHasChestKey)).Value = MVariant(fields.hasChestLead ? 1 : 0);
        MVarArray &stored = header_.Extra.Item(MVariant(kCardioAnnotationsKey));
        if (fields.annotations)
            stored.CopyFrom(*fields.annotations, false);
        else
            stored.CopyFrom(MVarArray(), false);
        header_.Extra.Item(MVariant(kCardioUnfinishedKey)).Value = MVariant(unfinished ? 1 : 0);
        // Samples only reach a buffer open for writing; anything else on this path is started anew.
        if (!(view.IsOpen() && view.IsWriteMode() && view.FileName() == path)) {
            view.Close();
            // This also fails when the open succeeds but gives no file.
            if (!view.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, path, true) || !view.HasFile()) {
                result.log.Own(kWriteFailedText).Plain(path + u" (cannot create it)");
                result.message.Own(kWriteFailedText).Plain(path);
                return result;
            }
            result.newFile = true;
        }
    }
    // Saving a record a killed recording left completes its header; the samples stay as they are.
    if (!fields.deviceMode && OpenedUnfinished()) {
        header_.Extra.Item(MVariant(kCardioUnfinishedKey)).Value = MVariant(0);
        changed = true;
    }
    if (!changed) {
        result.ok = true;
        return result;
    }

    // The header is saved as 2.1 whatever it was opened as; that is the version whose parser reads
    // the extras that serialization always appends.
    header_.Version = kCardioVersion21;
    MStream bytes;
    // A serialized header that is too large is refused before anything is written.
    if (!SerializeCardioHeader(header_, bytes) || bytes.GetSize() > kCardioMaxHeaderBytes ||
        !view.WriteHeader(bytes.Data(), static_cast<int>(bytes.GetSize()))) {
        // Saying nothing here would let the user believe the record is safe.
        result.log.Own(kWriteFailedText).Plain(path + u" (the header could not be written)");
        result.message.Own(kWriteFailedText).Plain(path);
        return result;
    }
    result.ok = true;
    return result;
}

void CardioFile::FailToOpen(CardioOpenOutcome &out, const MString &path, const char16_t *text, const MString &why,
                            const CardioText &shownWhy)
{
    out.status = CardioOpenOutcome::Refused;
    out.fileName = MString();
    // The log gets the reason; the user message gets only the text and, when given, the shown
    // reason after a line break.
    out.log.push_back(CardioText().Own(text).Plain(u" " + path + u": " + why));
    out.message = CardioText().Own(text);
    if (!shownWhy.IsEmpty()) {
        out.message.Plain(u"\n");
        out.message.pieces.insert(out.message.pieces.end(), shownWhy.pieces.begin(), shownWhy.pieces.end());
    }
    FileBuffer &view = buffers_.view;
    view.Close();
    // Reopening without a name is how the buffer forgets the file.
    view.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, MString(), false);
    view.Close();
    header_ = CardioHeader{};
    filterIndex_ = -1;
}

CardioOpenOutcome CardioFile::OpenRecord(const MString &path)
{
    CardioOpenOutcome out;
    // An empty or absent path returns Missing with nothing changed, not even the buffer.
    if (path.IsEmpty() || !PathExists(path))
        return out;

    FileBuffer &view = buffers_.view;
    // The buffer is closed before trying, so a failed open already leaves the previous record
    // shut.
    view.Close();

    CardioOpenResult opened;
    RecordingOpenFailure failure;
    if (!OpenRecording(path, view, opened, failure)) {
        if (failure.Missing)
            return out;
        CardioText shown;
        // Missing lead labels take precedence over any other shown reason.
        if (!failure.MissingLeadLabels.IsEmpty())
            shown.Own(kEdfMissingLeadsText).Plain(failure.MissingLeadLabels);
        else if (!failure.Shown.IsEmpty())
            shown.Plain(failure.Shown);
        // Whatever was open before is gone: nothing may go on naming it.
        FailToOpen(out, opened.CardioPath.IsEmpty() ? path : opened.CardioPath, failure.Text, failure.Why, shown);
        return out;
    }
    out.status = CardioOpenOutcome::Opened;
    const MString file = opened.CardioPath;
    if (!opened.Note.IsEmpty())
        out.log.push_back(CardioText().Plain(path + u": " + opened.Note));
    out.fileName = file;
    // Damaged extras or a damaged tail: the record opens without them, and the log says so once.
    if (!opened.Warning.IsEmpty())
        out.log.push_back(CardioText().Plain(file + u": " + opened.Warning));

    header_ = std::move(opened.Header);
    out.name = header_.Name;
    out.notes = header_.Notes;
    out.date = header_.Date;
    out.hasChestLead = opened.HasChest;
    if (opened.HasChest) {
        if (const MVarArray *stored = header_.Extra.Find(MVariant(kCardioAnnotationsKey)))
            out.annotations.CopyFrom(*stored, false);
    }
    filterIndex_ = opened.FilterIndex;

    // Written the other way round, a time that is not a number would pass for a long record.
    if (!file.IsEmpty() && !(view.LastTime() - view.FirstTime() >= kMinRecordSeconds)) {
        // The status stays Opened and fileName stays set; only the message and the flag tell the
        // program the record is too short.
        out.tooShort = true;
        out.message = CardioText().Own(kEmptyRecordHead).Plain(file).Own(kEmptyRecordTail).Own(kContactText);
    }
    return out;
}
