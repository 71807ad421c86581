#pragma once
// The main window's secondary windows and how they are reached: the two export dialogs (menu
// items and the cardiogram's pop-up menu), the chest-electrode annotation window (F1..F8 and its
// place beside the main window) and the help window of the cardiogram and HRV pages. A 500 ms task
// places and fills them as the interface refresh does.

#include "app/export_dialog_ui.h"
#include "app/v_annotate_controller.h"
#include "foundation/mtaskmanager.h"

#include <QObject>

#include <memory>

class QMenu;
class Session;
class TMainForm;
class TRecordingPanel;
class TCGHelpForm;
class TEdfExportForm;
class TExportForm;
class TVAnnotateForm;

class TSecondaryWindows : public QObject, public VAnnotateView {
public:
    TSecondaryWindows(Application &app, TMainForm &form, TRecordingPanel &panel, Session &session);
    ~TSecondaryWindows() override;

    TEdfExportForm &EdfExport() { return *edfExport_; }
    TExportForm &TextExport() { return *textExport_; }
    TVAnnotateForm &VAnnotate() { return *vAnnotate_; }
    TCGHelpForm &Help() { return *help_; }
    VAnnotateController &Annotations() { return *annotate_; }
    QMenu *ExportPopupMenu = nullptr;

    void EdfExportMenuItemClick();
    void TextExportMenuItemClick();
    // The interface refresh's share.
    void RefreshInterface();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Updater : public MTaskBase {
    public:
        Updater(TSecondaryWindows &owner, MTaskManager manager);
        void Run() override { owner_.RefreshInterface(); }

    private:
        TSecondaryWindows &owner_;
    };

    // VAnnotateView
    bool AnnotateV(int second, const MString &text) override;

    ExportSource Source();

    Application &app_;
    TMainForm &form_;
    TRecordingPanel &panel_;
    Session &session_;
    TEdfExportForm *edfExport_ = nullptr; // children of the main window
    TExportForm *textExport_ = nullptr;
    TVAnnotateForm *vAnnotate_ = nullptr;
    TCGHelpForm *help_ = nullptr;
    std::unique_ptr<VAnnotateController> annotate_;
    std::unique_ptr<Updater> updater_;
};
