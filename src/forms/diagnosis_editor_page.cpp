/*
 * Builds the editor page for the diagnosis rule base and relays it to and from a
 * DiagnosisEditorController. The page holds the base name, the list of diagnoses, a grid with
 * headings in row 0, parameter captions in column 0 and lower and upper bounds in columns 1 and 2,
 * the diagnosis text and its kind. Widget signals become controller calls. The controller, linked
 * by AttachPage in the constructor and cut off in the destructor, pushes content back through the
 * Show methods and reads edits through Fields and DbNameText. Signal blockers keep these pushes
 * from firing the page's own handlers.
 */
#include "forms/diagnosis_editor_page.h"

#include "forms/file_dialogs.h"
#include "forms/main_form.h"
#include "forms/qt_text.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {



// Tint for a bound cell whose text was rejected. ShowFields or a valid edit removes it.
const QColor kBadCell(255, 200, 200);

// Heading and caption cells only carry Qt::ItemIsEnabled, so they can be neither selected nor
// edited.
QTableWidgetItem *FixedItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setBackground(QColor(236, 236, 236));
    return item;
}

} // namespace

TCAMatrixPage::TCAMatrixPage(DiagnosisEditorController &controller, QWidget *parent)
    : QWidget(parent), controller_(controller)
{
    setObjectName(QStringLiteral("CAMatrixPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);

    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(Named(new QLabel(Q(u"Список диагнозов - "), this), "CAMatrixListLabel"));
    // The field starts with the prompt text until the controller shows a real name through
    // ShowDbName.
    DbNameEdit = Named(new QLineEdit(Q(kDatabaseNamePrompt), this), "DbNameEdit");
    DbNameEdit->setFrame(false);
    QFont nameFont = DbNameEdit->font();
    nameFont.setBold(true);
    nameFont.setUnderline(true);
    DbNameEdit->setFont(nameFont);
    DbNameEdit->setStyleSheet(QStringLiteral("color: blue; background: transparent;"));
    DbNameEdit->setCursor(Qt::PointingHandCursor);
    // Typed into only when clicked: showing the page does not put the caret in the name.
    DbNameEdit->setFocusPolicy(Qt::ClickFocus);
    // The filter reports focus-in to the controller as DbNameEditEnter. editingFinished later
    // reports DbNameEditExit.
    DbNameEdit->installEventFilter(this);
    nameRow->addWidget(DbNameEdit, 1);
    column->addLayout(nameRow);

    auto *body = new QHBoxLayout;
    column->addLayout(body, 1);

    auto *left = new QVBoxLayout;
    // The list side and the grid side share the width 2 to 3.
    body->addLayout(left, 2);
    CAMatrixLB = Named(new QListWidget(this), "CAMatrixLB");
    left->addWidget(CAMatrixLB, 1);
    auto *ruleButtons = new QHBoxLayout;
    CAMatrixAddNewButton = Named(new QPushButton(Q(u"Добавить"), this), "CAMatrixAddNewButton");
    CAMatrixDeleteButton = Named(new QPushButton(Q(u"Удалить"), this), "CAMatrixDeleteButton");
    // Disabled until the controller calls SetDeleteEnabled.
    CAMatrixDeleteButton->setEnabled(false);
    CAMatrixSaveButton = Named(new QPushButton(Q(u"Сохранить"), this), "CAMatrixSaveButton");
    ruleButtons->addWidget(CAMatrixAddNewButton);
    ruleButtons->addWidget(CAMatrixDeleteButton);
    ruleButtons->addWidget(CAMatrixSaveButton);
    left->addLayout(ruleButtons);
    auto *baseButtons = new QHBoxLayout;
    DiagDbCreateDbButton = Named(new QPushButton(Q(u"Новая база"), this), "DiagDbCreateDbButton");
    DiagDbExportButton = Named(new QPushButton(Q(u"Экспорт"), this), "DiagDbExportButton");
    DiagDbImportButton = Named(new QPushButton(Q(u"Импорт"), this), "DiagDbImportButton");
    baseButtons->addWidget(DiagDbCreateDbButton);
    baseButtons->addWidget(DiagDbExportButton);
    baseButtons->addWidget(DiagDbImportButton);
    left->addLayout(baseButtons);

    auto *right = new QVBoxLayout;
    body->addLayout(right, 3);
    right->addWidget(Named(new QLabel(Q(u"Матрица признаков диагноза"), this), "CAMatrixGridLabel"));
    CAMatrixSG = Named(new QTableWidget(kGridRows, kGridColumns, this), "CAMatrixSG");
    CAMatrixSG->horizontalHeader()->hide();
    CAMatrixSG->verticalHeader()->hide();
    // Rows are at least one font line plus 2 pixels high, so a large font does not clip the text.
    CAMatrixSG->verticalHeader()->setDefaultSectionSize(std::max(kRowHeight, fontMetrics().height() + 2));
    CAMatrixSG->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    CAMatrixSG->setTabKeyNavigation(true);
    CAMatrixSG->setSelectionMode(QAbstractItemView::SingleSelection);
    right->addWidget(CAMatrixSG, 3);
    right->addWidget(Named(new QLabel(Q(u"*Примечание: значение 0 - не учитывать параметр"), this), "CAMatrixNoteLabel"));
    right->addWidget(Named(new QLabel(Q(u"Диагноз (не более 200 символов)"), this), "CAMatrixDiagnLabel"));
    CAMatrixDiagnMemo = Named(new QPlainTextEdit(this), "CAMatrixDiagnMemo");
    CAMatrixDiagnMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CAMatrixDiagnMemo->setMaximumHeight(4 * fontMetrics().height() + 12);
    right->addWidget(CAMatrixDiagnMemo);
    auto *kinds = Named(new QGroupBox(Q(u"Тип записи"), this), "CAMatrixTypeRG");
    auto *kindRow = new QHBoxLayout(kinds);
    // Button ids 0 and 1 are the kinds that ShowFields and Fields map to DiagnosisFields::kind,
    // and id 0 is checked by default.
    CAMatrixTypeRG = new QButtonGroup(kinds);
    int id = 0;
    for (const char16_t *caption : {u"Пояснение состояния", u"Заболевание"}) {
        auto *button = new QRadioButton(Q(caption), kinds);
        button->setObjectName(QStringLiteral("CAMatrixTypeRG%1").arg(id));
        CAMatrixTypeRG->addButton(button, id++);
        kindRow->addWidget(button);
    }
    CAMatrixTypeRG->button(0)->setChecked(true);
    right->addWidget(kinds);

    // Row 0 and column 0 get fixed items. Every other cell gets an editable empty item, so
    // item(row, col) is never null for the later lookups.
    for (int row = 0; row < kGridRows; ++row)
        for (int col = 0; col < kGridColumns; ++col)
            CAMatrixSG->setItem(row, col, row == 0 || col == 0 ? FixedItem(QString()) : new QTableWidgetItem);
    // The filter is on the viewport, whose resize reflows the bound columns in FillGrid.
    CAMatrixSG->viewport()->installEventFilter(this);
    FillGrid();

    // The memo holds at most the 200 characters a diagnosis may have.
    connect(CAMatrixDiagnMemo, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = CAMatrixDiagnMemo->toPlainText();
        if (text.size() <= kDiagnosisTextLimit)
            return;
        // The blocker stops the shortened setPlainText from re-entering this handler. Pasting 250
        // characters keeps the first kDiagnosisTextLimit and leaves the caret at the end.
        const QSignalBlocker quiet(CAMatrixDiagnMemo);
        CAMatrixDiagnMemo->setPlainText(text.left(kDiagnosisTextLimit));
        CAMatrixDiagnMemo->moveCursor(QTextCursor::End);
    });
    // A corrected cell loses its tint.
    connect(CAMatrixSG, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // Only bound cells are checked. An edit that still fails BoundTextValid keeps its tint,
        // and caption cells are never touched.
        if (item->row() > 0 && item->column() > 0 && BoundTextValid(FromQString(item->text())))
            item->setBackground(QBrush());
    });
    connect(CAMatrixLB, &QListWidget::itemClicked, this, [this] { controller_.CAMatrixLBClick(); });
    connect(CAMatrixAddNewButton, &QPushButton::clicked, this, [this] { controller_.CAMatrixAddNewButtonClick(); });
    connect(CAMatrixDeleteButton, &QPushButton::clicked, this, [this] { controller_.CAMatrixDeleteButtonClick(); });
    connect(CAMatrixSaveButton, &QPushButton::clicked, this, [this] { controller_.CAMatrixSaveButtonClick(); });
    connect(DiagDbCreateDbButton, &QPushButton::clicked, this, [this] { controller_.DiagDbCreateDbButtonClick(); });
    connect(DiagDbExportButton, &QPushButton::clicked, this, [this] { controller_.DiagDbExportButtonClick(); });
    connect(DiagDbImportButton, &QPushButton::clicked, this, [this] { controller_.DiagDbImportButtonClick(); });
    connect(DbNameEdit, &QLineEdit::editingFinished, this, [this] { controller_.DbNameEditExit(); });
    controller_.AttachPage(this);
}

TCAMatrixPage::~TCAMatrixPage()
{
    controller_.AttachPage(nullptr);
}

bool TCAMatrixPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DbNameEdit && event->type() == QEvent::FocusIn)
        controller_.DbNameEditEnter();
    // The bound columns follow the grid's own width, known only once the layout has placed it.
    if (watched == CAMatrixSG->viewport() && event->type() == QEvent::Resize)
        FillGrid();
    // The event always goes on to the base class, so the name field and the grid still handle
    // their own focus and resize.
    return QWidget::eventFilter(watched, event);
}

void TCAMatrixPage::FillGrid()
{
    // Column 0 is 250 pixels; the bounds share the rest of the viewport (its scroll bar is outside).
    const int width = CAMatrixSG->viewport()->width();
    CAMatrixSG->setColumnWidth(0, kCaptionColumnWidth);
    // For a 650-pixel viewport each bound column gets (650 − 250) / 2 − 1 = 199. Below a 372-pixel
    // viewport the width stays at 60 and the grid scrolls sideways.
    const int bound = std::max((width - kCaptionColumnWidth) / 2 - 1, 60);
    CAMatrixSG->setColumnWidth(1, bound);
    CAMatrixSG->setColumnWidth(2, bound);
}

void TCAMatrixPage::ShowGridCaptions(const std::vector<MString> &headings, const std::vector<MString> &captions)
{
    // With itemChanged blocked, rewriting headings does not reach the tint-clearing handler.
    const QSignalBlocker quiet(CAMatrixSG);
    // Extra headings or captions beyond the grid are ignored. Cells the vectors do not reach keep
    // their old text.
    for (int col = 0; col < kGridColumns && col < static_cast<int>(headings.size()); ++col)
        CAMatrixSG->item(0, col)->setText(ToQString(headings[static_cast<size_t>(col)]));
    for (int row = 1; row < kGridRows && row - 1 < static_cast<int>(captions.size()); ++row)
        CAMatrixSG->item(row, 0)->setText(ToQString(captions[static_cast<size_t>(row - 1)]));
    FillGrid();
}

void TCAMatrixPage::ShowList(const std::vector<DiagnosisListItem> &items, int selectedRow)
{
    // Refilling the list emits no signals that would look like a user choice.
    const QSignalBlocker quiet(CAMatrixLB);
    CAMatrixLB->clear();
    for (const DiagnosisListItem &item : items) {
        auto *row = new QListWidgetItem(ToQString(item.text), CAMatrixLB);
        // The diagnosis number is kept under Qt::UserRole next to its display text.
        row->setData(Qt::UserRole, item.number);
    }
    // A selectedRow of −1 leaves no current row, and nothing is scrolled.
    CAMatrixLB->setCurrentRow(selectedRow);
    if (selectedRow >= 0)
        CAMatrixLB->scrollToItem(CAMatrixLB->item(selectedRow));
}

int TCAMatrixPage::SelectedRow() const
{
    return CAMatrixLB->currentRow();
}

void TCAMatrixPage::ShowFields(const DiagnosisFields &fields)
{
    {
        const QSignalBlocker quiet(CAMatrixSG);
        // Parameter i lives in grid row i + 1, with its lower bound in column 1 and its upper
        // bound in column 2. Loading a diagnosis clears any earlier error tint.
        for (int i = 0; i < kParamCount; ++i) {
            QTableWidgetItem *lo = CAMatrixSG->item(i + 1, 1);
            QTableWidgetItem *hi = CAMatrixSG->item(i + 1, 2);
            lo->setText(ToQString(fields.minText[static_cast<size_t>(i)]));
            hi->setText(ToQString(fields.maxText[static_cast<size_t>(i)]));
            lo->setBackground(QBrush());
            hi->setBackground(QBrush());
        }
    }
    {
        const QSignalBlocker quiet(CAMatrixDiagnMemo);
        CAMatrixDiagnMemo->setPlainText(ToQString(fields.text));
    }
    // Any nonzero kind selects the second button, so Fields later returns kind 1 for it.
    CAMatrixTypeRG->button(fields.kind != 0 ? 1 : 0)->setChecked(true);
}

DiagnosisFields TCAMatrixPage::Fields() const
{
    DiagnosisFields fields;
    // A cell still being typed in counts with what it holds so far: leaving it commits the text.
    QWidget *focus = QApplication::focusWidget();
    // An open cell editor is a child of the grid that is not the grid itself. Clearing the current
    // index and setting it back closes that editor, so its text reaches the item before the read.
    if (focus && focus != CAMatrixSG && CAMatrixSG->isAncestorOf(focus)) {
        const QModelIndex at = CAMatrixSG->currentIndex();
        CAMatrixSG->setCurrentIndex(QModelIndex());
        CAMatrixSG->setCurrentIndex(at);
    }
    for (int i = 0; i < kParamCount; ++i) {
        fields.minText[static_cast<size_t>(i)] = FromQString(CAMatrixSG->item(i + 1, 1)->text());
        fields.maxText[static_cast<size_t>(i)] = FromQString(CAMatrixSG->item(i + 1, 2)->text());
    }
    // The text is one line: line breaks typed into the memo become spaces.
    QString text = CAMatrixDiagnMemo->toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    fields.text = FromQString(text);
    // With no button checked, checkedId is −1 and the kind reads as 0.
    fields.kind = CAMatrixTypeRG->checkedId() == 1 ? 1 : 0;
    return fields;
}

void TCAMatrixPage::MarkCell(int row, int column)
{
    // Without the blocker, setting the background would emit itemChanged, and a cell whose text
    // passes BoundTextValid would lose the tint at once.
    const QSignalBlocker quiet(CAMatrixSG);
    CAMatrixSG->item(row, column)->setBackground(kBadCell);
}

void TCAMatrixPage::ShowBadCell(int param, bool upper, const MString &message)
{
    // The parameter is 0-based: parameter 3 with `upper` set marks cell (4, 2).
    const int row = param + 1, column = upper ? 2 : 1;
    MarkCell(row, column);
    CAMatrixSG->setCurrentCell(row, column);
    CAMatrixSG->scrollToItem(CAMatrixSG->item(row, column));
    ShowMessage(message);
    // Focus returns to the grid after the modal warning, with the bad cell current, ready for a
    // fix.
    CAMatrixSG->setFocus();
}

void TCAMatrixPage::SetDeleteEnabled(bool enabled)
{
    CAMatrixDeleteButton->setEnabled(enabled);
}

void TCAMatrixPage::ShowDbName(const MString &name)
{
    const QSignalBlocker quiet(DbNameEdit);
    DbNameEdit->setText(ToQString(name));
}

MString TCAMatrixPage::DbNameText() const
{
    return FromQString(DbNameEdit->text());
}

void TCAMatrixPage::ShowMessage(const MString &text)
{
    QMessageBox::warning(window(), window()->windowTitle(), ToQString(text));
}

bool TCAMatrixPage::Confirm(const MString &text, const MString &title)
{
    // Only Yes gives true. No, Escape or closing the box counts as a refusal.
    return QMessageBox::question(window(), ToQString(title), ToQString(text), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

bool TCAMatrixPage::AskSavePath(const FileDialogRequest &request, MString &path)
{
    // Saving goes through the shared save helper, under its own dialog object name.
    return AskSaveFile(window(), "SaveDiagDbDialog", request, path);
}

bool TCAMatrixPage::AskOpenPath(const FileDialogRequest &request, MString &path)
{
    QFileDialog dialog(window(), ToQString(request.title), ToQString(request.folder), QtFilter(request.filter));
    dialog.setObjectName(QStringLiteral("OpenDiagDbDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Typed names without an extension get .cdb. ExistingFile accepts only a file that is already
    // there.
    dialog.setDefaultSuffix(QStringLiteral("cdb"));
    // Cancelling, or an accepted dialog with nothing selected, leaves `path` unchanged and returns
    // false.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = FromQString(dialog.selectedFiles().front());
    return true;
}

void BuildCAMatrixPage(TMainForm &form, QWidget *page)
{
    // The page fills its host with no margins and is bound to the main form controller's diagnosis
    // editor.
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TCAMatrixPage(form.Controller().DiagnosisEditor(), page));
}
