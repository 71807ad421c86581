/*
 * Builds the eight-row "V Annotate" tool window and serves it through VAnnotateUi. Clicks, user
 * edits, showing and key presses become calls of the std::function handlers, while the VAnnotateUi
 * methods read or write the edits and move focus by row index 0..7. A handler may be left unset,
 * and each call checks it first.
 */
#include "forms/v_annotate_form.h"

#include "forms/qt_text.h"
#include "forms/translator_binding.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

TVAnnotateForm::TVAnnotateForm(QWidget *owner, TranslatorBinding *translation)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("VAnnotateForm"));
    setWindowTitle(QStringLiteral("V Annotate"));
    auto *layout = new QGridLayout(this);
    // Row i gets an edit and a button named V{i+1}Edit and V{i+1}Button; those names are what
    // ComponentKey builds the translation keys from.
    for (int i = 0; i < 8; ++i) {
        const QString label = QStringLiteral("V%1").arg(i + 1);
        auto *edit = new QLineEdit(label, this);
        edit->setObjectName(QStringLiteral("V%1Edit").arg(i + 1));
        edit->setToolTip(QString::fromUtf16(u"Текст, который будет указан в качестве аннотации для элеткрода V"));
        auto *button = new QPushButton(label, this);
        button->setObjectName(QStringLiteral("V%1Button").arg(i + 1));
        button->setToolTip(QStringLiteral("F%1").arg(i + 1));
        layout->addWidget(edit, i, 0);
        layout->addWidget(button, i, 1);
        Edits[static_cast<size_t>(i)] = edit;
        Buttons[static_cast<size_t>(i)] = button;
        // The lambda captures i by value, so each one reports its own row.
        connect(button, &QPushButton::clicked, this, [this, i] {
            if (onButton)
                onButton(i);
        });
        // textEdited fires only when the user types, so text set by SetEditText never reaches
        // onEditChange.
        connect(edit, &QLineEdit::textEdited, this, [this, i](const QString &text) {
            if (onEditChange)
                onEditChange(i, FromQString(text));
        });
    }
    adjustSize();
    // This runs last, after every child has its object name, so each child gets a key.
    if (translation)
        translation->RegisterComponents(this);
}

int TVAnnotateForm::AnnotationKeyCode(int qtKey)
{
    // The F-key codes are consecutive in Qt::Key, so Key_F3 gives 2; F9 and every other key give
    // 255.
    return qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F8 ? qtKey - Qt::Key_F1 : 255;
}

MString TVAnnotateForm::EditText(int index) const
{
    return index >= 0 && index < 8 ? FromQString(Edits[static_cast<size_t>(index)]->text()) : MString();
}

void TVAnnotateForm::SetEditText(int index, const MString &text)
{
    if (index < 0 || index >= 8)
        return;
    QLineEdit *edit = Edits[static_cast<size_t>(index)];
    // All signals of the edit are blocked while its text is replaced, so the change is not
    // reported back as an edit.
    const QSignalBlocker quiet(edit);
    edit->setText(ToQString(text));
}

void TVAnnotateForm::FocusButton(int index)
{
    if (index >= 0 && index < 8)
        Buttons[static_cast<size_t>(index)]->setFocus();
}

void TVAnnotateForm::ShowAt(int left, int top)
{
    move(left, top);
    show();
}

void TVAnnotateForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (onShow)
        onShow();
}

void TVAnnotateForm::keyPressEvent(QKeyEvent *event)
{
    // Every key goes out before the default handling, including those coded 255.
    if (onKey)
        onKey(AnnotationKeyCode(event->key()));
    QWidget::keyPressEvent(event);
}
