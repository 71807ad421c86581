#pragma once
// The chest-electrode annotation window "V Annotate": eight position texts kept in the settings,
// F1..F8 or a button storing the chosen text at the current second of a live recording, and when
// the window shows. The window and the cardiogram only carry out what this decides.

#include "app/application.h"
#include "app/v_annotate_ui.h"
#include "foundation/mvararray.h"

#include <functional>

class VAnnotateController {
public:
    static constexpr int kButtons = 8;
    static constexpr const char16_t *kSettingsKey = u"VAnnotate";
    // Where the window stands inside the main window's right and bottom edges, in pixels.
    static constexpr int kRightInset = 50;
    static constexpr int kBottomInset = 100;

    // annotations: the record's tree (whole second -> text); lastTime: the last time of the active
    // record buffer, in seconds.
    VAnnotateController(Application &app, VAnnotateUi &ui, VAnnotateView &view, MVarArray &annotations,
                        std::function<double()> lastTime);

    // "V1".."V8", or the stored text where there is one.
    MString StoredText(int index) const;
    void FormShow();
    void EditChange(int index, const MString &text);
    // A button or F-key: index 0..7; anything else does nothing.
    void Annotate(int index);
    // The main window's key handler: F1..F8 as 0..7 reach Annotate only while the window is shown.
    void KeyDown(int code);

    // The interface refresh: shown over the main window's corner while the cardiogram page is
    // active and a live recording with the chest electrode shows V; hidden otherwise.
    void RefreshInterface(bool cardiogramPageActive, const WorkArea &mainWindow);
    bool ShouldShow(bool cardiogramPageActive) const;

private:
    Application &app_;
    VAnnotateUi &ui_;
    VAnnotateView &view_;
    MVarArray &annotations_;
    std::function<double()> lastTime_;
};
