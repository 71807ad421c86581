/*
 * Keeps eight annotation texts in the settings tree, under kSettingsKey, then the button index,
 * then "Text". It fills the window's edits from them and writes edits back. It stores the chosen
 * text in the record's annotation tree at the whole second of the active buffer's last time. It
 * shows or hides the window from the application state.
 */
#include "app/v_annotate_controller.h"

#include "signal/leads.h"

#include <cmath>

namespace {

constexpr const char16_t *kTextKey = u"Text";

MString DefaultText(int index) { return u"V" + MString::FromInt64(index + 1); }

bool IsButton(int index) { return index >= 0 && index < VAnnotateController::kButtons; }

} // namespace

VAnnotateController::VAnnotateController(Application &app, VAnnotateUi &ui, VAnnotateView &view,
                                         MVarArray &annotations, std::function<double()> lastTime)
    : app_(app), ui_(ui), view_(view), annotations_(annotations), lastTime_(std::move(lastTime))
{
}

MString VAnnotateController::StoredText(int index) const
{
    // A missing level at any step gives an empty text, and an empty text gives the default: index
    // 2 with nothing stored reads "V3".
    const MVarArray *texts = app_.Settings().Tree().Find(MVariant(MString(kSettingsKey)));
    const MVarArray *entry = texts ? texts->Find(MVariant(index)) : nullptr;
    const MVarArray *text = entry ? entry->Find(MVariant(MString(kTextKey))) : nullptr;
    const MString stored = text ? text->Value.AsString() : MString();
    return stored.IsEmpty() ? DefaultText(index) : stored;
}

void VAnnotateController::FormShow()
{
    for (int i = 0; i < kButtons; ++i)
        ui_.SetEditText(i, StoredText(i));
}

void VAnnotateController::EditChange(int index, const MString &text)
{
    if (!IsButton(index))
        return;
    // An empty text is stored as it is, and StoredText then reads back the default for that index.
    app_.Settings().Tree().Item(MVariant(MString(kSettingsKey))).Item(MVariant(index)).Item(MVariant(MString(kTextKey))).Value =
        MVariant(text);
}

void VAnnotateController::Annotate(int index)
{
    if (!IsButton(index))
        return;
    // The button takes focus before the mode checks, so it is focused even when no annotation is
    // stored.
    ui_.FocusButton(index);
    const MString text = ui_.EditText(index);
    const AppState &state = app_.State();
    if (state.WorkMode != wmDevice || !state.HasChestLead)
        return;
    const double last = lastTime_ ? lastTime_() : 0;
    // Rejects NaN, negative and very large times so the int conversion stays in range.
    if (!std::isfinite(last) || last < 0 || last > 1e9)
        return;
    // A time of 12.7 s truncates to second 12.
    const int second = static_cast<int>(last);
    // A second annotation within one second replaces the first.
    annotations_.Item(MVariant(second)).Value = MVariant(text);
    view_.AnnotateV(second, text);
}

void VAnnotateController::KeyDown(int code)
{
    if (IsButton(code) && ui_.IsShown())
        Annotate(code);
}

bool VAnnotateController::ShouldShow(bool cardiogramPageActive) const
{
    const AppState &state = app_.State();
    return cardiogramPageActive && state.HasChestLead && state.WorkMode == wmDevice &&
           state.RecordState == rsRecording && LeadMaskHas(static_cast<uint32_t>(state.VisibleLeadsMask), LeadV);
}

void VAnnotateController::RefreshInterface(bool cardiogramPageActive, const WorkArea &mainWindow)
{
    if (!ShouldShow(cardiogramPageActive)) {
        if (ui_.IsShown())
            ui_.HideWindow();
        return;
    }
    if (ui_.IsShown())
        return;
    const WindowSize size = ui_.Size();
    // Places the window at the main window's bottom-right corner, less the insets: left 0, width
    // 1000, window width 200 gives 1000 - 200 - 50 = 750.
    ui_.ShowAt(mainWindow.left + mainWindow.width - size.width - kRightInset,
               mainWindow.top + mainWindow.height - size.height - kBottomInset);
}
