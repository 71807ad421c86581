/*
 * Builds and places the contour-analysis result window: a report tab with unwrapped monospace rich
 * text and three buttons, and a help tab. Each button calls its std::function hook, but only when
 * the owner has set one. ShowBesideMain places the window once with ResultWindowPlace and then
 * reopens it in the state that HideKeepingState remembered. A close only minimises the window.
 */
#include "forms/ca_diagnose_form.h"
#include "forms/qt_text.h"

#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {



// Pixels between the main window's right edge and this window.
constexpr int kGap = 4;

} // namespace

// With no Qt parent the window is top level; mainWindow_ is used only to place it.
TCADiagnoseForm::TCADiagnoseForm(QWidget *mainWindow)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), mainWindow_(mainWindow)
{
    setObjectName(QStringLiteral("CADiagnoseForm"));
    setWindowTitle(Q(u"Контурный анализ"));
    resize(kClientWidth, kClientHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    CAPageControl = Named(new QTabWidget(this), "CAPageControl");
    column->addWidget(CAPageControl);

    auto *result = Named(new QWidget(CAPageControl), "CAResultTS");
    auto *resultColumn = new QVBoxLayout(result);
    resultColumn->setContentsMargins(2, 2, 2, 2);
    DiagnoseRichEdit = Named(new QTextEdit(result), "DiagnoseRichEdit");
    DiagnoseRichEdit->setReadOnly(true);
    // Unwrapped, so the report's columns stay as laid out; printing wraps it for a while.
    DiagnoseRichEdit->setLineWrapMode(QTextEdit::NoWrap);
    DiagnoseRichEdit->setAcceptRichText(true);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(11);
    DiagnoseRichEdit->setFont(font);
    resultColumn->addWidget(DiagnoseRichEdit, 1);
    auto *buttons = new QHBoxLayout;
    CAPrinterSetupButton = Named(new QPushButton(Q(u"Настроить принтер"), result), "CAPrinterSetupButton");
    CAPrintButton = Named(new QPushButton(Q(u"Распечатать"), result), "CAPrintButton");
    CAShowMatrixTabButton = Named(new QPushButton(QStringLiteral("!"), result), "CAShowMatrixTabButton");
    CAShowMatrixTabButton->setFixedWidth(24);
    buttons->addWidget(CAPrinterSetupButton);
    buttons->addWidget(CAPrintButton);
    buttons->addStretch(1);
    buttons->addWidget(CAShowMatrixTabButton);
    resultColumn->addLayout(buttons);
    CAPageControl->addTab(result, Q(u"Результат контурного анализа"));

    HelpRichEdit = Named(new QTextEdit(CAPageControl), "HelpRichEdit");
    HelpRichEdit->setReadOnly(true);
    CAPageControl->addTab(HelpRichEdit, Q(u"Справка по контурному анализу"));

    connect(CAPrinterSetupButton, &QPushButton::clicked, this, [this] {
        if (onPrinterSetup)
            onPrinterSetup();
    });
    connect(CAPrintButton, &QPushButton::clicked, this, [this] { CAPrintButtonClick(); });
    connect(CAShowMatrixTabButton, &QPushButton::clicked, this, [this] {
        if (onShowMatrixTab)
            onShowMatrixTab();
    });
}

void TCADiagnoseForm::CAPrintButtonClick()
{
    // Whatever wrap mode the edit had is put back after onPrint, even when the hook is unset.
    const QTextEdit::LineWrapMode wrap = DiagnoseRichEdit->lineWrapMode();
    DiagnoseRichEdit->setLineWrapMode(QTextEdit::WidgetWidth);
    if (onPrint)
        onPrint();
    DiagnoseRichEdit->setLineWrapMode(wrap);
}

void TCADiagnoseForm::closeEvent(QCloseEvent *event)
{
    // It cannot be closed, only put away.
    event->ignore();
    showMinimized();
}

// Take a 1920 by 1080 area at the origin and a 399 by 350 window. A main frame at x 0 that is 1000
// wide has right() 999; 999 + 4 + 399 fits, so the window goes to x 1003 at the main window's top.
// A main frame 1000 high that fills the width leaves no room on either side, so the window goes to
// (4, 250), with its bottom at 600.
QPoint ResultWindowPlace(const QRect &mainFrame, const QSize &size, const QRect &area)
{
    QPoint at;
    if (mainFrame.right() + kGap + size.width() <= area.right()) {
        at = QPoint(mainFrame.right() + kGap, mainFrame.top());
    } else if (mainFrame.left() - kGap - size.width() >= area.left()) {
        at = QPoint(mainFrame.left() - kGap - size.width(), mainFrame.top());
    } else {
        const int leadsBottom = mainFrame.top() + static_cast<int>(mainFrame.height() * 0.6);
        at = QPoint(mainFrame.left() + kGap, leadsBottom - size.height());
    }
    // Kept on the screen.
    at.setX(std::max(area.left(), std::min(at.x(), area.right() - size.width())));
    // A window larger than the area ends at the area's left or top edge, since max is applied
    // last.
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() - size.height())));
    return at;
}

void TCADiagnoseForm::ShowBesideMain()
{
    // A visible window is not moved, so a place the user chose stays as it is.
    if (isVisible())
        return;
    if (!placed_ && mainWindow_) {
        const QRect frame = mainWindow_->frameGeometry();
        const QScreen *screen = mainWindow_->screen();
        // Without a screen, the area is the main frame widened by this window's size from its top
        // right corner.
        const QRect area = screen ? screen->availableGeometry() : frame.united(QRect(frame.topRight(), size()));
        // The larger of frame size and client size is used in each direction.
        move(ResultWindowPlace(frame, frameGeometry().size().expandedTo(size()), area));
        placed_ = true;
    }
    setWindowState(remembered_);
    show();
}

void TCADiagnoseForm::HideKeepingState()
{
    // A window that is already hidden keeps the state remembered when it was last hidden.
    if (!isVisible())
        return;
    remembered_ = windowState();
    hide();
}
