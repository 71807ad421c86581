/*
 * Implements the graph pages' help window as GraphHelpUi. One read-only text edit fills the
 * window, and the GraphHelpController made with the form drives loading, showing and closing.
 */
#include "forms/cg_help_form.h"

#include "forms/qt_text.h"
#include "forms/rtf_help_file.h"
#include "forms/translator_binding.h"

#include <QMessageBox>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 460;
constexpr int kHeight = 420;

} // namespace

// The window is registered for translation only when a binding is given.
TCGHelpForm::TCGHelpForm(Application &app, QWidget *owner, TranslatorBinding *translation)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), app_(app), controller_(app, *this)
{
    setObjectName(QStringLiteral("CGHelpForm"));
    setWindowTitle(QString::fromUtf16(u"Справка"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    GraphPageHelpRichEdit = new QTextEdit(this);
    GraphPageHelpRichEdit->setObjectName(QStringLiteral("GraphPageHelpRichEdit"));
    GraphPageHelpRichEdit->setReadOnly(true);
    layout->addWidget(GraphPageHelpRichEdit);
    resize(kWidth, kHeight);
    if (translation)
        translation->RegisterComponents(this);
}

bool TCGHelpForm::LoadHelpFile(const MString &path)
{
    QString why;
    const bool ok = LoadRtfHelpFile(*GraphPageHelpRichEdit, path, why);
    // A failure without a reason returns false and is not logged.
    if (!ok && !why.isEmpty())
        app_.AddLogLine(app_.Translate(u"Не удалось прочитать справку ") + path + u": " + FromQString(why));
    return ok;
}

void TCGHelpForm::SetHelpText(const MString &text) { GraphPageHelpRichEdit->setPlainText(ToQString(text)); }

void TCGHelpForm::ShowWindow()
{
    // Centred on the main window.
    if (QWidget *owner = parentWidget())
        move(owner->geometry().center() - QPoint(width() / 2, height() / 2));
    // The window is moved on every show and then raised, so one that is already open comes to the
    // front.
    show();
    raise();
}

void TCGHelpForm::ShowMessage(const MString &text)
{
    // Messages are warning boxes, modal over this window and titled with its title.
    QMessageBox::warning(this, windowTitle(), ToQString(text));
}
