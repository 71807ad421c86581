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

bool CardioFile::IsEdfPath(const MString &path) { return IsEdfRecordingPath(path); }

bool CardioFile::OpenedUnfinished() const
{
    const MVarArray *unfinished = header_.Extra.Find(MVariant(kCardioUnfinishedKey));
    return unfinished && unfinished->Value.AsInt() != 0;
}

bool CardioFile::WriteRecord(const MString &path, bool unfinished)
{
    const MString notes = host_.RecordNotes();
    const MString name = host_.RecordName();
    const double start = host_.RecordStartDate();
    // A viewed record keeps its own date (none is not "now"); a recording takes its start's.
    const double date = !host_.IsDeviceMode() ? header_.Date : std::trunc(start) != 0 ? start : host_.Now();

    bool changed = false;
    if (!(notes == header_.Notes) || !(name == header_.Name) || date != header_.Date) {
        header_.Notes = notes;
        header_.Name = name;
        header_.Date = date;
        changed = true;
    }

    FileBuffer &view = buffers_.view;
    if (host_.IsDeviceMode()) {
        changed = true;
        header_.Extra.Item(MVariant(kCardioFilterIndexKey)).Value = MVariant(host_.SelectedFilterPreset());
        header_.Extra.Item(MVariant(kCardioHasChestKey)).Value = MVariant(host_.HasChestLead() ? 1 : 0);
        header_.Extra.Item(MVariant(kCardioAnnotationsKey)).CopyFrom(host_.Annotations(), false);
        header_.Extra.Item(MVariant(kCardioUnfinishedKey)).Value = MVariant(unfinished ? 1 : 0);
        // Samples only reach a buffer open for writing; anything else on this path is started anew.
        if (!(view.IsOpen() && view.IsWriteMode() && view.FileName() == path)) {
            view.Close();
            if (!view.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, path, true) || !view.HasFile()) {
                host_.AddLogLine(host_.Translate(kWriteFailedText) + path + u" (cannot create it)");
                host_.ShowMessage(host_.Translate(kWriteFailedText) + path);
                return false;
            }
            host_.AddRecentFile(path);
        }
    }
    // Saving a record a killed recording left completes its header; the samples stay as they are.
    if (!host_.IsDeviceMode() && OpenedUnfinished()) {
        header_.Extra.Item(MVariant(kCardioUnfinishedKey)).Value = MVariant(0);
        changed = true;
    }
    if (!changed)
        return true;

    header_.Version = kCardioVersion21;
    MStream bytes;
    if (!SerializeCardioHeader(header_, bytes) || bytes.GetSize() > kCardioMaxHeaderBytes ||
        !view.WriteHeader(bytes.Data(), static_cast<int>(bytes.GetSize()))) {
        // Saying nothing here would let the user believe the record is safe.
        host_.AddLogLine(host_.Translate(kWriteFailedText) + path + u" (the header could not be written)");
        host_.ShowMessage(host_.Translate(kWriteFailedText) + path);
        return false;
    }
    return true;
}

void CardioFile::FailToOpen(const MString &path, const char16_t *text, const MString &why, const MString &shownWhy)
{
    host_.AddLogLine(host_.Translate(text) + u" " + path + u": " + why);
    host_.ShowMessage(shownWhy.IsEmpty() ? host_.Translate(text) : host_.Translate(text) + u"\n" + shownWhy);
    FileBuffer &view = buffers_.view;
    view.Close();
    // Reopening without a name is how the buffer forgets the file.
    view.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, MString(), false);
    view.Close();
    header_ = CardioHeader{};
    filterIndex_ = -1;
    host_.SetRecordFileName(MString());
    host_.RefreshCaption();
}

bool CardioFile::OpenRecord(const MString &path)
{
    if (path.IsEmpty() || !PathExists(path))
        return false;

    MVarArray &annotations = host_.Annotations();
    annotations.Clear();
    annotations.Value = MVariant();
    FileBuffer &view = buffers_.view;
    view.Close();
    host_.SwitchToFileMode();

    CardioOpenResult opened;
    RecordingOpenFailure failure;
    if (!OpenRecording(path, view, opened, failure)) {
        if (failure.Missing)
            return false;
        const MString shown = !failure.MissingLeadLabels.IsEmpty()
                                  ? host_.Translate(kEdfMissingLeadsText) + failure.MissingLeadLabels
                                  : failure.Shown;
        // Whatever was open before is gone: nothing may go on naming it.
        FailToOpen(opened.CardioPath.IsEmpty() ? path : opened.CardioPath, failure.Text, failure.Why, shown);
        return false;
    }
    const MString file = opened.CardioPath;
    if (!opened.Note.IsEmpty())
        host_.AddLogLine(path + u": " + opened.Note);
    host_.SetRecordFileName(file);
    // Damaged extras or a damaged tail: the record opens without them, and the log says so once.
    if (!opened.Warning.IsEmpty())
        host_.AddLogLine(file + u": " + opened.Warning);

    header_ = std::move(opened.Header);
    host_.SetRecordStartDate(header_.Date);
    host_.SetRecordName(header_.Name);
    host_.SetRecordNotes(header_.Notes);

    const bool chest = opened.HasChest;
    if (chest != host_.HasChestLead()) {
        host_.SetHasChestLead(chest);
        host_.ApplySettings();
    }
    if (chest) {
        if (const MVarArray *stored = header_.Extra.Find(MVariant(kCardioAnnotationsKey)))
            annotations.CopyFrom(*stored, false);
        host_.PlaceAnnotationMarkersOnV();
    }
    host_.SetRecordDateField(header_.Date);

    filterIndex_ = opened.FilterIndex;
    const int item = filterIndex_ >= 0 && filterIndex_ < host_.FilterPresetCount() ? filterIndex_ : -1;
    host_.ShowRecordFilterPreset(item);
    host_.RefreshCaption();

    // Written the other way round, a time that is not a number would pass for a long record.
    if (!host_.RecordFileName().IsEmpty() && !(view.LastTime() - view.FirstTime() >= kMinRecordSeconds)) {
        host_.ShowMessage(host_.Translate(kEmptyRecordHead) + file + host_.Translate(kEmptyRecordTail) +
                          host_.Translate(kContactText));
        host_.SetRecordFileName(MString());
    }
    return true;
}
