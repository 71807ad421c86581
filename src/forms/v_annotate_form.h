#pragma once
// The small stay-on-top window "V Annotate": eight texts of chest positions with their buttons.
// A button or F1..F8 stores its text at the current second of the recording; the decisions are
// VAnnotateController's.

#include "app/v_annotate_ui.h"

#include <QWidget>

#include <array>
#include <functional>

class QLineEdit;
class QPushButton;
class TranslatorBinding;

class TVAnnotateForm : public QWidget, public VAnnotateUi {
public:
    explicit TVAnnotateForm(QWidget *owner, TranslatorBinding *translation = nullptr);

    // The window's handlers, set by whoever owns the logic.
    std::function<void(int index)> onButton;
    std::function<void(int index, const MString &text)> onEditChange;
    std::function<void()> onShow;
    // Every key press goes on to the main window's key handler (F1..F8 as 0..7, else 255).
    std::function<void(int code)> onKey;

    std::array<QLineEdit *, 8> Edits{};
    std::array<QPushButton *, 8> Buttons{};

    // VAnnotateUi
    MString EditText(int index) const override;
    void SetEditText(int index, const MString &text) override;
    void FocusButton(int index) override;
    bool IsShown() const override { return isVisible(); }
    WindowSize Size() const override { return {frameGeometry().width(), frameGeometry().height()}; }
    void ShowAt(int left, int top) override;
    void HideWindow() override { hide(); }

    // F1..F8 as 0..7, any other key 255.
    static int AnnotationKeyCode(int qtKey);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
