#pragma once
// The help window "Справка" of the cardiogram and HRV pages: a tool window on top of the main
// window with the page's help text. Which text, and when it opens and closes, is
// GraphHelpController's.

#include "app/graph_help_controller.h"

#include <QWidget>

class QTextEdit;
class TranslatorBinding;

class TCGHelpForm : public QWidget, public GraphHelpUi {
public:
    TCGHelpForm(Application &app, QWidget *owner, TranslatorBinding *translation = nullptr);

    GraphHelpController &Controller() { return controller_; }
    QTextEdit *GraphPageHelpRichEdit = nullptr;

    // GraphHelpUi
    bool LoadHelpFile(const MString &path) override;
    void SetHelpText(const MString &text) override;
    void ShowWindow() override;
    void CloseWindow() override { hide(); }
    void ShowMessage(const MString &text) override;

private:
    Application &app_;
    GraphHelpController controller_;
};
