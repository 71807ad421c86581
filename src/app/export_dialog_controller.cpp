/*
 * Shared checks of the export dialogs: the recording-state gate for opening, and the digit-only
 * test for number fields.
 */
#include "app/export_dialog_controller.h"

#include "files/text_export.h"

bool ExportDialogController::MayOpen()
{
    if (app_.State().RecordState == rsWaiting)
        return true;
    Message(MString::FromUtf8(kExportWhileRecordingText));
    return false;
}

bool ExportDialogController::IsWholeNumberText(const MString &text, size_t digits)
{
    // "0042" passes; a sign, a space or empty text fails.
    if (text.IsEmpty() || text.Length() > digits)
        return false;
    for (char16_t c : text.View())
        if (c < u'0' || c > u'9')
            return false;
    return true;
}
