/*
 * Builds the main window and connects it to MainController. The tabs come from the page table, the
 * menus from BuildMenu and BuildHelpMenu, and the status bar and the 5 ms task timer from the
 * constructor. User actions on widgets go to the controller, or to the session for the connect
 * buttons. The controller drives the window back through the setters in the second half, which
 * block widget signals where a change would otherwise return to it as a user action. The
 * constructor's order matters: the controller comes first, the translator binding after all
 * widgets exist, and FormCreate last. Closing is put off while a timer tick or printing is under
 * way.
 */
#include "forms/main_form.h"

#include "forms/ca_diagnose_form.h"
#include "forms/checked_combo_box.h"
#include "forms/contour_page.h"
#include "forms/graph_ts.h"
#include "forms/hrv_page.h"
#include "forms/page_table.h"
#include "forms/qt_text.h"
#include "forms/rtf_help_file.h"
#include "forms/svg_picture.h"
#include "forms/translator_binding.h"

#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDateEdit>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QUrl>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// Turns the logic's items into combo-box items, keeping their order and check states.
std::vector<TCheckedComboBox::Item> ToBoxItems(const std::vector<CheckItem> &items)
{
    std::vector<TCheckedComboBox::Item> boxItems;
    for (const CheckItem &item : items)
        boxItems.push_back({ToQString(item.text), item.checked});
    return boxItems;
}

// Turns combo-box items back into the logic's items, in the same order.
std::vector<CheckItem> FromBoxItems(const std::vector<TCheckedComboBox::Item> &boxItems)
{
    std::vector<CheckItem> items;
    for (const TCheckedComboBox::Item &item : boxItems)
        items.push_back({FromQString(item.text), item.checked});
    return items;
}

// A close waiting for printing to end looks again this often (ms).
constexpr int kCloseRetryMs = 20;


// The locale of a language named in English ("Russian"); the system's when none is known.
QLocale LocaleOfLanguage(const QString &englishName)
{
    // Every language after AnyLanguage is tried, and the first whose English name matches,
    // ignoring case, wins: "russian" gives the Russian locale. An unknown name falls back to the
    // system locale.
    for (int l = QLocale::AnyLanguage + 1; l <= QLocale::LastLanguage; ++l) {
        const auto language = static_cast<QLocale::Language>(l);
        if (QLocale::languageToString(language).compare(englishName, Qt::CaseInsensitive) == 0)
            return QLocale(language);
    }
    return QLocale::system();
}

// Colours are kept as 0x00BBGGRR.
QColor FromBgr(int bgr)
{
    // Red is the low byte. 0x000000FF gives pure red and 0x0000FF00 pure green; the top byte is
    // ignored.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}
int ToBgr(const QColor &colour)
{
    // The inverse of FromBgr, so a colour read from the dialog round-trips to the same int.
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

void PaintPanel(QPushButton *panel, int bgr)
{
    // The panel button shows the colour as its background, written as "#rrggbb".
    panel->setStyleSheet(
        QStringLiteral("background-color: %1; border: 1px solid gray;").arg(FromBgr(bgr).name()));
}

// A hint is "short|long": the tooltip shows the short part, the status bar the long one.
void SetHint(QWidget *widget, const QString &hint)
{
    // The split is at the first bar only. "Open|Open a file" gives the tooltip "Open" and the
    // status tip "Open a file"; a hint with no bar gives both the whole text.
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    widget->setToolTip(bar < 0 ? hint : hint.left(bar));
    widget->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

// Printing to a PDF file is always offered, so there is always somewhere to print.
bool DefaultPrinterPresent() { return true; }


} // namespace

// The observer falls back to the window's own page hooks when the options give none. The task
// driver logs through the application's translated log and pumps events through processEvents.
TMainForm::TMainForm(Application &app, SessionControl &session, MainFormOptions options, QWidget *parent)
    : QMainWindow(parent), app_(app), options_(std::move(options)), session_(session),
      observer_(options_.observer ? options_.observer : &pageHooks_),
      taskTimerDriver_(
          app.TaskManager(), [&app](const std::string &line) { app.LogTranslated(MString::FromUtf8(line)); },
          [] { QCoreApplication::processEvents(); })
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Corvanta"));
    // The window icon is drawn from the SVG at 256×256.
    setWindowIcon(QIcon(QPixmap::fromImage(SvgPicture(app_, u"corvanta.svg", QSize(256, 256)))));

    // The logic first: the pages connect their handlers to it. It reaches no widget until FormCreate.
    controller_ = std::make_unique<MainController>(app_, *this, session_, *observer_);
    // BuildPages creates graphPage_, which the File menu's print items call; BuildHelpMenu comes
    // after BuildMenu so Help is added last.
    BuildPages();
    BuildMenu();
    BuildHelpMenu();

    auto *statusBar = Named(new QStatusBar(this), "MainStatusBar");
    statusBar->setSizeGripEnabled(false);
    setStatusBar(statusBar);

    // Started and stopped only through StartTaskTimer and StopTaskTimer and the close path. Each
    // timeout runs one driver tick.
    TaskManTimer = Named(new QTimer(this), "TaskManTimer");
    TaskManTimer->setInterval(5);
    connect(TaskManTimer, &QTimer::timeout, this, [this] { taskTimerDriver_.Tick(); });

    // The menu bar's height is added so the client area keeps the design size.
    resize(kDesignClientWidth, kDesignClientHeight + menuBar()->sizeHint().height());

    // Registered before a language is chosen, so that choosing it relabels the window. The template
    // goes to the user's folder: the program's own folder is read-only once installed.
    translatorBinding_ = std::make_unique<TranslatorBinding>(
        app_.Translator(), app_.Locations().AppDataFolder + u"Untranslated.lng");
    translatorBinding_->RegisterComponents(this);
    // The contour result window is a window of its own, not a child of this one.
    translatorBinding_->RegisterComponents(&contourPage_->ResultWindow());
    translatorBinding_->BuildLanguageMenu(menuBar());
    // Help stays the last menu, after the language menu the translator adds.
    if (auto *help = findChild<QMenu *>(QStringLiteral("HelpMenuItem"))) {
        // Removing and re-adding the action moves Help to the end of the bar.
        menuBar()->removeAction(help->menuAction());
        menuBar()->addAction(help->menuAction());
    }
    // Every top-level menu is registered, including the language menu that BuildLanguageMenu just
    // added.
    for (QAction *top : menuBar()->actions()) {
        if (top->menu())
            translatorBinding_->RegisterMenu(top->menu());
    }

    // The command line has to reach the controller before FormCreate, which may act on it.
    controller_->SetCommandLine(options_.commandLine);
    controller_->FormCreate();
}

TMainForm::~TMainForm()
{
    // The Qt translator is uninstalled before its unique_ptr frees it.
    if (qtTranslator_)
        QCoreApplication::removeTranslator(qtTranslator_.get());
    // Stopping the timer first keeps a tick from running against a half-destroyed window.
    TaskManTimer->stop();
    // FormDestroy runs while every widget still exists.
    controller_->FormDestroy();
    // The editor page holds the logic's editor controller: it goes first.
    delete findChild<QWidget *>(QStringLiteral("CAMatrixPage"));
    controller_.reset();
    // The hooks let go of the graph page before it is destroyed.
    pageHooks_.AttachGraphPage(nullptr);
    graphPage_.reset();
    translatorBinding_.reset();
}

// Each tab's index is later cast straight to Page (SetTabVisible, IsTabVisible, ActivePage), so
// the table must list the pages in Page order.
void TMainForm::BuildPages()
{
    MainPageControl = Named(new QTabWidget(this), "MainPageControl");
    setCentralWidget(MainPageControl);
    for (const PageEntry &entry : PageTable()) {
        QWidget *page = Named(new QWidget, entry.name);
        pages_[static_cast<size_t>(entry.page)] = page;
        MainPageControl->addTab(page, Q(entry.caption));
    }
    // A second pass, so that each builder can reach any tab's widget, not only those built before
    // it.
    for (const PageEntry &entry : PageTable())
        entry.build(*this, PageWidget(entry.page));
    // The cardiogram page's drawing spans two tabs: its own and the filter page's plot.
    graphPage_ = std::make_unique<TGraphPage>(app_, this, PageWidget(Page::GraphTS),
                                              static_cast<QVBoxLayout *>(PageWidget(Page::GraphTS)->layout()), Src0PB);
    // The preset index is the first ticked one, or -1 when none is ticked: the ticks {false,
    // false, true, false, false} give 2.
    graphPage_->View().recordFields = [this] {
        const std::vector<bool> ticks = FilterPresetComboBox->Ticks();
        const auto ticked = std::find(ticks.begin(), ticks.end(), true);
        return CardiogramRecordInfo{FromQString(NameEdit->text()), FromQString(DateEdit->text()),
                                    ticked == ticks.end() ? -1 : static_cast<int>(ticked - ticks.begin())};
    };
    pageHooks_.AttachGraphPage(graphPage_.get());
    // The filter puts the focus on NameEdit whenever the connect tab is shown; see eventFilter.
    PageWidget(Page::ConnectTS)->installEventFilter(this);
    // Only the user's tab changes reach the controller: SetTabVisible and SetActivePage block this
    // signal.
    connect(MainPageControl, &QTabWidget::currentChanged, this,
            [this] { controller_->MainPageControlChange(); });
}

void TMainForm::BuildConnectPage(QWidget *page)
{
    // Row 0 holds the help text across all three columns. Row 1 holds the pictures, the buttons
    // and the save box; row 2 holds the Next button.
    auto *layout = new QGridLayout(page);
    SelectRegimHelpRichEdit = Named(new QTextEdit(page), "SelectRegimHelpRichEdit");
    SelectRegimHelpRichEdit->setReadOnly(true);
    layout->addWidget(SelectRegimHelpRichEdit, 0, 0, 1, 3);

    ConnectHumanImage = Named(new QLabel(page), "ConnectHumanImage");
    ConnectAnimalImage = Named(new QLabel(page), "ConnectAnimalImage");
    ConnectNorvaleImage = Named(new QLabel(page), "ConnectNorvaleImage");
    ConnectHumanImage->setPixmap(QPixmap::fromImage(SvgPicture(app_, u"human.svg", QSize(160, 200))));
    ConnectAnimalImage->setPixmap(QPixmap::fromImage(SvgPicture(app_, u"animal.svg", QSize(200, 160))));
    ConnectAnimalImage->hide();
    ConnectNorvaleImage->hide();
    // The three pictures share one cell; ShowPatientImage shows one and hides the others.
    layout->addWidget(ConnectHumanImage, 1, 0);
    layout->addWidget(ConnectAnimalImage, 1, 0);
    layout->addWidget(ConnectNorvaleImage, 1, 0);

    auto *buttons = new QVBoxLayout;
    ConnectButton = Named(new QPushButton(Q(u"Подключить"), page), "ConnectButton");
    OpenButton = Named(new QPushButton(Q(u"Открыть"), page), "OpenButton");
    buttons->addWidget(ConnectButton);
    buttons->addWidget(OpenButton);
    LinkStatusLabel = Named(new QLabel(page), "LinkStatusLabel");
    buttons->addWidget(LinkStatusLabel);
    FilesListBox = Named(new QListWidget(page), "FilesListBox");
    SetHint(FilesListBox, Q(u"Щелкните имя файла, чтобы открыть"));
    buttons->addWidget(FilesListBox);
    layout->addLayout(buttons, 1, 1);

    // Hidden until something else shows it; this builder only creates it.
    SaveGroupBox = Named(new QGroupBox(Q(u"Сохранение"), page), "SaveGroupBox");
    SaveGroupBox->hide();
    auto *save = new QGridLayout(SaveGroupBox);
    NameEdit = Named(new QLineEdit(SaveGroupBox), "NameEdit");
    DateEdit = Named(new QDateEdit(SaveGroupBox), "DateEdit");
    // Read-only, with no spin buttons: the date is set only by ClearRecordFields and
    // ShowRecordDateNow.
    DateEdit->setReadOnly(true);
    DateEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    FileNotesMemo = Named(new QPlainTextEdit(SaveGroupBox), "FileNotesMemo");
    save->addWidget(Named(new QLabel(Q(u"Имя"), SaveGroupBox), "NameLabel"), 0, 0);
    save->addWidget(NameEdit, 0, 1);
    save->addWidget(Named(new QLabel(Q(u"Дата"), SaveGroupBox), "DateLabel"), 1, 0);
    save->addWidget(DateEdit, 1, 1);
    save->addWidget(Named(new QLabel(Q(u"Комментарии"), SaveGroupBox), "NotesLabel"), 2, 0);
    save->addWidget(FileNotesMemo, 2, 1);
    SaveBitBtn = Named(new QPushButton(Q(u"Сохранить"), SaveGroupBox), "SaveBitBtn");
    NewRecordButton = Named(new QPushButton(Q(u"Создать новую запись"), SaveGroupBox), "NewRecordButton");
    NewRecordButton->hide();
    // Made with the window, so that the translator relabels it with the rest.
    auto *saveAs = Named(new QPushButton(Q(u"Сохранить как..."), SaveGroupBox), "SaveAsBitBtn");
    save->addWidget(SaveBitBtn, 3, 1);
    save->addWidget(NewRecordButton, 4, 1);
    save->addWidget(saveAs, 5, 1);
    layout->addWidget(SaveGroupBox, 1, 2);

    NextConnectButton = Named(new QPushButton(Q(u"Далее >>"), page), "NextConnectButton");
    NextConnectButton->hide();
    layout->addWidget(NextConnectButton, 2, 2, Qt::AlignRight);

    // These two go to the session, not to the controller.
    connect(ConnectButton, &QPushButton::clicked, this, [this] { session_.ConnectButtonClick(); });
    connect(NextConnectButton, &QPushButton::clicked, this, [this] { session_.NextConnectButtonClick(); });
}

void TMainForm::BuildGraphPage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    auto *bar = new QHBoxLayout;
    GraphSpeedEdit = Named(new QSpinBox(page), "GraphSpeedEdit");
    // Speed runs from 5 to 200 in steps of 5, amplitude from 5 to 100.
    GraphSpeedEdit->setRange(5, 200);
    GraphSpeedEdit->setSingleStep(5);
    GraphAmplEdit = Named(new QSpinBox(page), "GraphAmplEdit");
    GraphAmplEdit->setRange(5, 100);
    GraphAmplEdit->setSingleStep(5);
    LeadsComboBox = Named(new TCheckedComboBox(page), "LeadsComboBox");
    FilterPresetComboBox = Named(new TCheckedComboBox(page), "FilterPresetComboBox");
    std::vector<TCheckedComboBox::Item> presets;
    // The five presets are in the same order as the system page's radio buttons, so SetFilterKind
    // uses one index for both.
    for (const char16_t *name : {u"Ультра", u"ФНЧ 35 Гц", u"ФНЧ 75 Гц", u"Стандарт", u"Выкл"})
        presets.push_back({Q(name), false});
    FilterPresetComboBox->SetItems(presets);
    // The property marks the item texts for translation along with the widget captions.
    FilterPresetComboBox->setProperty(kTranslatedItemsProperty, true);
    // Disabled until the controller calls SetFilterPresetEnabled.
    FilterPresetComboBox->setEnabled(false);
    GridColorPanel = Named(new QPushButton(page), "GridColorPanel");
    LineColorPanel = Named(new QPushButton(page), "LineColorPanel");
    for (QWidget *w : std::initializer_list<QWidget *>{GraphSpeedEdit, GraphAmplEdit, LeadsComboBox,
                                                       FilterPresetComboBox, GridColorPanel, LineColorPanel})
        bar->addWidget(w);
    bar->addStretch();
    bar->addWidget(Named(new QPushButton(Q(u"Справка"), page), "GraphHelpBtn"));
    layout->addLayout(bar);

    // SetGraphSpeed and SetGraphAmpl block these signals, so only user edits reach the controller.
    connect(GraphSpeedEdit, &QSpinBox::valueChanged, this,
            [this](int v) { controller_->GraphSpeedChange(v); });
    connect(GraphAmplEdit, &QSpinBox::valueChanged, this, [this](int v) { controller_->GraphAmplChange(v); });
    connect(LeadsComboBox, &TCheckedComboBox::CheckedChanged, this,
            [this] { controller_->LeadsComboBoxChange(FromBoxItems(LeadsComboBox->Items())); });
    connect(FilterPresetComboBox, &TCheckedComboBox::CheckedChanged, this,
            [this] { controller_->FilterPresetComboBoxChange(FilterPresetComboBox->Ticks()); });
    connect(GridColorPanel, &QPushButton::clicked, this, [this] { ChooseColour(true); });
    connect(LineColorPanel, &QPushButton::clicked, this, [this] { ChooseColour(false); });
}

void TMainForm::BuildAnalyzePage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    // No margins, so the contour page fills the whole tab.
    layout->setContentsMargins(0, 0, 0, 0);
    contourPage_ = new TContourPage(*this, page);
    layout->addWidget(contourPage_);
    pageHooks_.AttachContourPage(contourPage_);
    // The window keeps its own pointer to the contour page's lead box so it can connect it and
    // fill it in SetMarkingLeadBoxItems.
    CAMarkingLeadCB = contourPage_->CAMarkingLeadCB;
    connect(CAMarkingLeadCB, &TCheckedComboBox::CheckedChanged, this,
            [this] { controller_->CAMarkingLeadCBChange(FromBoxItems(CAMarkingLeadCB->Items())); });
}

void TMainForm::BuildSystemPage(QWidget *page)
{
    auto *layout = new QGridLayout(page);
    layout->addWidget(Named(new QLabel(Q(u"Системный журнал"), page), "LogLabel"), 0, 0);
    LogMemo = Named(new QPlainTextEdit(page), "LogMemo");
    LogMemo->setReadOnly(true);
    // The scroll bar is always shown, so appending lines never changes the text's width.
    LogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont small = LogMemo->font();
    small.setPointSize(8);
    LogMemo->setFont(small);
    layout->addWidget(LogMemo, 1, 0, 2, 1);

    FilterRG = Named(new QGroupBox(Q(u"Цифровой фильтр"), page), "FilterRG");
    auto *items = new QVBoxLayout(FilterRG);
    filterButtons_ = new QButtonGroup(FilterRG);
    // Button ids run from 0 to 4 in caption order; the id is the filter kind sent to the
    // controller and taken by SetFilterKind and FilterKind.
    int id = 0;
    for (const char16_t *caption :
         {u"Ультра (полоса до 30Гц)", u"ФНЧ 35 Гц", u"ФНЧ 75 Гц", u"Стандарт (режектор 50Гц)", u"Выключен"}) {
        auto *button = new QRadioButton(Q(caption), FilterRG);
        filterButtons_->addButton(button, id++);
        items->addWidget(button);
    }
    layout->addWidget(FilterRG, 1, 1);

    FilterHelpRichEdit = Named(new QTextEdit(page), "FilterHelpRichEdit");
    FilterHelpRichEdit->setReadOnly(true);
    // FormShow hands this text to the controller as the help's design-time text.
    FilterHelpRichEdit->setPlainText(Q(u"Здесь должна быть справочная \nинформация.\nЕсли вы ее не видите, "
                                       u"попробуйте \nпереустановить программу."));
    layout->addWidget(FilterHelpRichEdit, 2, 1);
    // The graph page draws into this area. It spans both columns, and the stretch gives it all the
    // spare height.
    Src0PB = Named(new QWidget(page), "Src0PB");
    layout->addWidget(Src0PB, 3, 0, 1, 2);
    layout->setRowStretch(3, 1);

    connect(filterButtons_, &QButtonGroup::idClicked, this,
            [this](int kind) { controller_->FilterRGClick(kind); });
}

// The action is kept in menuActions_ at its MenuItem, so the SetMenu* setters can reach it; a
// second call with the same item replaces the stored pointer.
QAction *TMainForm::AddMenuItem(QWidget *menu, MenuItem item, const char *name, const QString &caption)
{
    auto *action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    menu->addAction(action);
    menuActions_[static_cast<size_t>(item)] = action;
    return action;
}

void TMainForm::BuildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    // The menu and its menu action get the same object name, so findChild finds the menu by that
    // name; the Help menu is found that way in the constructor.
    auto subMenu = [this](QWidget *parent, const char *name, const char16_t *caption) {
        auto *menu = Named(new QMenu(Q(caption), this), name);
        menu->menuAction()->setObjectName(QString::fromLatin1(name));
        parent->addAction(menu->menuAction());
        return menu;
    };
    // Actions made here are not stored in menuActions_, so the controller's SetMenu* calls cannot
    // reach them.
    auto plainItem = [this](QWidget *menu, const char *name, const char16_t *caption) {
        auto *action = Named(new QAction(Q(caption), this), name);
        menu->addAction(action);
        return action;
    };

    QMenu *file = subMenu(bar, "FileMenuItem", u"Файл");
    plainItem(file, "OpenFileMenuItem", u"&Oткрыть файл")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    plainItem(file, "EdfExportMenuItem", u"Экспорт в формате EDF");
    plainItem(file, "TextExportMenuItem", u"Экспорт в текстовом формате");
    file->addSeparator();
    // Printing and pictures are of a record being viewed; the items say so by their state.
    QAction *print = plainItem(file, "PrintMenuItem", u"Печать");
    print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(print, &QAction::triggered, this, [this] { graphPage_->PrintWithDialogClick(); });
    QAction *picture = plainItem(file, "SaveAsImageMenuItem", u"Сохранить как картинку (PNG)");
    connect(picture, &QAction::triggered, this, [this] { graphPage_->PrintAsImageItemClick(); });
    // Worked out each time the File menu opens. Printing and saving a picture need file mode with
    // the cardiogram tab shown, and printing also needs a printer.
    connect(file, &QMenu::aboutToShow, this, [this, print, picture] {
        const bool viewing = app_.State().WorkMode == wmFile && IsTabVisible(Page::GraphTS);
        print->setEnabled(viewing && app_.State().PrinterPresent);
        picture->setEnabled(viewing);
    });
    file->addSeparator();
    QAction *exit = plainItem(file, "ExitMenuItem", u"Выход");
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // close() goes through closeEvent, so the deferrals there apply to the menu too.
    connect(exit, &QAction::triggered, this, [this] { close(); });

    // The update item sits on the menu bar itself and stays hidden until the controller shows it
    // through SetMenuVisible.
    QAction *updateReady = AddMenuItem(bar, MenuItem::UpdateReady, "UpdateReadyItem", Q(u"Доступна новая версия"));
    updateReady->setVisible(false);
    connect(updateReady, &QAction::triggered, this, [this] { controller_->UpdateReadyItemClick(); });

    QMenu *settings = subMenu(bar, "SettingsMenuItem", u"Настройки");

    QMenu *display = subMenu(settings, "DisplayMenuItem", u"Отображение");
    QAction *rrHr =
        AddMenuItem(display, MenuItem::RRInsteadOfHR, "RR_HR_MenuItem", Q(u"Длительность R-R вместо ЧСС"));
    rrHr->setCheckable(true);
    connect(rrHr, &QAction::triggered, this,
            [this](bool checked) { controller_->RR_HR_MenuItemClick(checked); });
    connect(plainItem(display, "EcgLineColorMenuItem", u"Цвет линии ЭКГ..."), &QAction::triggered, this,
            [this] { ChooseColour(false); });
    connect(plainItem(display, "EcgGridLineColorMenuItem", u"Цвет линий сетки..."), &QAction::triggered, this,
            [this] { ChooseColour(true); });

    QMenu *record = subMenu(settings, "RecordMenuItem", u"Запись");
    QAction *approval =
        AddMenuItem(record, MenuItem::RequireStopApproval, "RecOptionRequireStopApprovalMainMenuItem",
                    Q(u"Требовать подтверждения остановки записи"));
    approval->setCheckable(true);
    connect(approval, &QAction::triggered, this,
            [this](bool checked) { controller_->RecOptionRequireStopApprovalClick(checked); });
    QAction *inputs = AddMenuItem(record, MenuItem::RecordInputs, "RecordInputsMainMenuItem",
                                  Q(u"Записывать дополнительные входы (AI, DI)"));
    inputs->setCheckable(true);
    connect(inputs, &QAction::triggered, this,
            [this](bool checked) { controller_->RecordInputsClick(checked); });
    QMenu *delay = subMenu(record, "RecDelayMenuItem", u"Задержка записи");
    const struct {
        MenuItem item;
        const char *name;
        const char16_t *caption;
        int seconds;
    } delays[] = {{MenuItem::RecDelay5, "RecDelay5SecItem", u"5 секунд", 5},
                  {MenuItem::RecDelay10, "RecDelay10SecItem", u"10 секунд", 10},
                  {MenuItem::RecDelay15, "RecDelay15SecItem", u"15 секунд", 15}};
    // These actions are in no QActionGroup, so Qt does not make them exclusive. Their checkmarks
    // follow the user's toggles and SetMenuChecked.
    for (const auto &d : delays) {
        QAction *action = AddMenuItem(delay, d.item, d.name, Q(d.caption));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this,
                [this, seconds = d.seconds] { controller_->RecDelayClick(seconds); });
    }

    QMenu *patient = subMenu(settings, "PatientMenuItem", u"Пациент");
    // An action group is exclusive by default, so at most one patient kind is checked.
    auto *patientGroup = new QActionGroup(this);
    for (bool human : {true, false}) {
        QAction *action = AddMenuItem(patient, human ? MenuItem::Human : MenuItem::Animal,
                                      human ? "HumanMainMenuItem" : "AnimalMainMenuItem",
                                      Q(human ? u"Человек" : u"Иное животное"));
        action->setCheckable(true);
        patientGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, human] { controller_->PatientKindClick(human); });
    }

    QMenu *vsr = subMenu(settings, "VsrLengthMenuItem", u"Длительность ВСР");
    auto *vsrGroup = new QActionGroup(this);
    const struct {
        MenuItem item;
        const char *name;
        const char16_t *caption;
        int seconds;
    } lengths[] = {{MenuItem::Vsr1Minute, "VsrLength1MinuteMainMenuItem", u"1 минута", 60},
                   {MenuItem::Vsr3Minutes, "VsrLength3MinuteMainMenuItem", u"3 минуты", 180},
                   {MenuItem::Vsr5Minutes, "VsrLength5MinuteMainMenuItem", u"5 минут", 300},
                   {MenuItem::Vsr10Minutes, "VsrLength10MinuteMainMenuItem", u"10 минут", 600}};
    // The seconds sent are 60, 180, 300 and 600, one per menu item.
    for (const auto &l : lengths) {
        QAction *action = AddMenuItem(vsr, l.item, l.name, Q(l.caption));
        action->setCheckable(true);
        vsrGroup->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, seconds = l.seconds] { controller_->VsrLengthClick(seconds); });
    }

    // The detector of the heart-rate label and the contour page's complexes.
    QMenu *qrs = subMenu(settings, "QrsDetectorMenuItem", u"Детектор QRS");
    auto *qrsGroup = new QActionGroup(this);
    for (QrsDetectorKind kind : {QrsDetectorKind::Standard, QrsDetectorKind::Precise}) {
        const bool precise = kind == QrsDetectorKind::Precise;
        QAction *action = AddMenuItem(qrs, precise ? MenuItem::QrsPrecise : MenuItem::QrsStandard,
                                      precise ? "QrsPreciseMenuItem" : "QrsStandardMenuItem",
                                      Q(precise ? u"Точный (для аритмий)" : u"Стандартный"));
        action->setCheckable(true);
        qrsGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, kind] { controller_->QrsDetectorClick(kind); });
    }

    QMenu *db = subMenu(settings, "DiagDbMenuItem", u"База диагнозов");
    connect(plainItem(db, "DiagDbImportMenuItem", u"Загрузить..."), &QAction::triggered, this,
            [this] { controller_->DiagnosisEditor().DiagDbImportButtonClick(); });
    connect(plainItem(db, "DiagDbExportMenuItem", u"Сохранить как..."), &QAction::triggered, this,
            [this] { controller_->DiagnosisEditor().DiagDbExportButtonClick(); });
    connect(plainItem(db, "DiagDbEditMenuItem", u"Редактировать..."), &QAction::triggered, this,
            [this] { controller_->EditDiagnosisDbClick(); });
    // Created disabled; nothing here fills or enables it.
    plainItem(db, "RecentDbMenuItem", u"Недавние базы")->setEnabled(false);

    QMenu *contour = subMenu(settings, "ContourMenuItem", u"Контурный анализ");
    QMenu *marking = subMenu(contour, "CAMarkingLeadMenuItem", u"Отведение маркировки");
    // The eight leads share one exclusive group; each click sends its MenuItem, not an index.
    auto *markingGroup = new QActionGroup(this);
    const struct {
        MenuItem item;
        const char *name;
        const char16_t *caption;
    } leads[] = {{MenuItem::MarkingI0, "CAMarkingLeadMainMenuItem_I0", u"I, приведенное к 0*"},
                 {MenuItem::MarkingI, "CAMarkingLeadMainMenuItem_I", u"I"},
                 {MenuItem::MarkingII, "CAMarkingLeadMainMenuItem_II", u"II"},
                 {MenuItem::MarkingIII, "CAMarkingLeadMainMenuItem_III", u"III"},
                 {MenuItem::MarkingAVR, "CAMarkingLeadMainMenuItem_aVR", u"aVR"},
                 {MenuItem::MarkingAVL, "CAMarkingLeadMainMenuItem_aVL", u"aVL"},
                 {MenuItem::MarkingAVF, "CAMarkingLeadMainMenuItem_aVF", u"aVF"},
                 {MenuItem::MarkingV, "CAMarkingLeadMainMenuItem_V", u"V"}};
    for (const auto &l : leads) {
        QAction *action = AddMenuItem(marking, l.item, l.name, Q(l.caption));
        action->setCheckable(true);
        markingGroup->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, item = l.item] { controller_->CAMarkingLeadMenuClick(item); });
    }
}

void TMainForm::BuildHelpMenu()
{
    auto *help = Named(new QMenu(Q(u"Справка"), this), "HelpMenuItem");
    help->menuAction()->setObjectName(QStringLiteral("HelpMenuItem"));
    menuBar()->addAction(help->menuAction());
    // The help window of the page shown connects here once it exists.
    auto *pageHelp = Named(new QAction(Q(u"Справка по этой странице"), this), "PageHelpMenuItem");
    // Created disabled; nothing here connects it.
    pageHelp->setEnabled(false);
    help->addAction(pageHelp);
    auto *about = Named(new QAction(Q(u"О программе"), this), "AboutMenuItem");
    help->addAction(about);
    connect(about, &QAction::triggered, this, [this] { controller_->AboutMenuItemClick(); });
}

void TMainForm::ChooseColour(bool grid)
{
    // The dialog opens at the colour last set through SetGridColor or SetLineColor.
    const QColor chosen = QColorDialog::getColor(FromBgr(grid ? gridColor_ : lineColor_), this);
    // Cancelling gives an invalid colour and changes nothing. The window's stored colour changes
    // only when the controller calls the setter back.
    if (!chosen.isValid())
        return;
    if (grid)
        controller_->GridColorChosen(ToBgr(chosen));
    else
        controller_->LineColorChosen(ToBgr(chosen));
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // FormShow runs only on the first show, not each time the window is shown again.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TMainForm::FormShow()
{
    MainController::ShowEnvironment environment;
    // The work area comes from the options if given, else from the screen's available area, else
    // from the window's own rectangle.
    if (options_.workArea) {
        environment.workArea = *options_.workArea;
    } else if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        environment.workArea = {area.x(), area.y(), area.width(), area.height()};
    } else {
        environment.workArea = {0, 0, width(), height()};
    }
    environment.windowSize = {width(), height()};
    // The options can replace the printer check; the default always reports a printer.
    environment.printerPresent = options_.printerPresent ? options_.printerPresent : DefaultPrinterPresent;
    environment.caption = FromQString(windowTitle());
    environment.helpDesignText = FromQString(FilterHelpRichEdit->toPlainText());
    controller_->FormShow(environment);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // A close let through between two tasks of a tick waits until the tick is over, so no task
    // runs between the close and the program's end; no further tick starts meanwhile.
    if (taskTimerDriver_.Running()) {
        // With the timer stopped no new tick starts. The zero-delay retry runs after the current
        // tick returns to the event loop.
        TaskManTimer->stop();
        event->ignore();
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    // Printing lets messages through between its pages: the close waits until the last page is
    // out, and the recording goes on meanwhile.
    if (graphPage_ && graphPage_->Printing()) {
        // Printing is polled every kCloseRetryMs until it ends.
        event->ignore();
        QTimer::singleShot(kCloseRetryMs, this, [this] { close(); });
        return;
    }
    // Reached only when no tick and no printing is under way.
    controller_->FormClose();
    event->accept();
}

void TMainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Nothing is done before the first show, when maximised or in full screen.
    if (!shown_ || isMaximized() || isFullScreen())
        return;
    // The controller may adjust the size. The resize below causes another resizeEvent, and that
    // one stops here once the controller returns the size it was given.
    const WindowSize wanted = controller_->FormResize({width(), height()});
    if (wanted.width != width() || wanted.height != height())
        resize(wanted.width, wanted.height);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // The event is always passed on; the filter only adds the focus change.
    if (watched == PageWidget(Page::ConnectTS) && event->type() == QEvent::Show)
        NameEdit->setFocus();
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::SetMenuChecked(MenuItem item, bool checked)
{
    Action(item)->setChecked(checked);
}

void TMainForm::SetMenuEnabled(MenuItem item, bool enabled)
{
    Action(item)->setEnabled(enabled);
}

void TMainForm::SetMenuVisible(MenuItem item, bool visible)
{
    Action(item)->setVisible(visible);
}

void TMainForm::SetGraphAmpl(int mmPerMv)
{
    // The blocker keeps the change from going back to the controller as a user edit.
    const QSignalBlocker quiet(GraphAmplEdit);
    GraphAmplEdit->setValue(mmPerMv);
}

void TMainForm::SetGraphSpeed(int mmPerS)
{
    const QSignalBlocker quiet(GraphSpeedEdit);
    GraphSpeedEdit->setValue(mmPerS);
}

void TMainForm::SetGridColor(int bgr)
{
    // The value is stored so the colour dialog can open at it.
    gridColor_ = bgr;
    PaintPanel(GridColorPanel, bgr);
}

void TMainForm::SetLineColor(int bgr)
{
    lineColor_ = bgr;
    PaintPanel(LineColorPanel, bgr);
}

void TMainForm::SetLeadsBoxItems(const std::vector<CheckItem> &items)
{
    LeadsComboBox->SetItems(ToBoxItems(items));
}

void TMainForm::SetMarkingLeadBoxItems(const std::vector<CheckItem> &items)
{
    CAMarkingLeadCB->SetItems(ToBoxItems(items));
}

void TMainForm::SetFilterKind(int kind)
{
    // A kind with no radio button leaves the radio buttons as they are; the preset box is still
    // given the kind.
    if (QAbstractButton *button = filterButtons_->button(kind))
        button->setChecked(true);
    FilterPresetComboBox->SetSingleTick(kind);
}

int TMainForm::FilterKind() const
{
    // checkedId gives -1 when no radio button is checked.
    return filterButtons_->checkedId();
}

void TMainForm::SetFilterPresetEnabled(bool enabled)
{
    FilterPresetComboBox->setEnabled(enabled);
}

void TMainForm::ShowPatientImage(bool human)
{
    ConnectHumanImage->setVisible(human);
    ConnectAnimalImage->setVisible(!human);
    ConnectNorvaleImage->setVisible(false);
}

QTextEdit *TMainForm::HelpEdit(HelpView view) const
{
    return view == HelpView::FilterHelp ? FilterHelpRichEdit : SelectRegimHelpRichEdit;
}

void TMainForm::SetHelpText(HelpView view, const MString &text)
{
    HelpEdit(view)->setPlainText(ToQString(text));
}

bool TMainForm::LoadHelpFile(HelpView view, const MString &path)
{
    QString why;
    // The failure is logged only when the loader gives a reason; either way the result goes back
    // to the caller.
    const bool ok = LoadRtfHelpFile(*HelpEdit(view), path, why);
    if (!ok && !why.isEmpty())
        app_.AddLogLine(app_.Translate(u"Не удалось прочитать справку ") + path + u": " + FromQString(why));
    return ok;
}

void TMainForm::ClearRecordFields()
{
    NameEdit->clear();
    FileNotesMemo->clear();
    DateEdit->setDate(QDate::currentDate());
}

void TMainForm::SetNextConnectVisible(bool visible)
{
    NextConnectButton->setVisible(visible);
}

void TMainForm::ClearLogView()
{
    LogMemo->clear();
}

void TMainForm::AppendLogView(const MString &text)
{
    QString lines = ToQString(text);
    // Windows line ends become plain "\n" before the text is appended.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    LogMemo->appendPlainText(lines);
}

void TMainForm::SetTabVisible(Page page, bool visible)
{
    // Only the user's own tab changes run the page-change handler.
    const QSignalBlocker quiet(MainPageControl);
    MainPageControl->setTabVisible(static_cast<int>(page), visible);
}

TabShown TMainForm::TabRule(Page page) const
{
    return PageEntryOf(page).shown;
}

bool TMainForm::IsTabVisible(Page page) const
{
    return MainPageControl->isTabVisible(static_cast<int>(page));
}

Page TMainForm::ActivePage() const
{
    // Relies on the tab index being equal to the Page value.
    return static_cast<Page>(MainPageControl->currentIndex());
}

void TMainForm::SetActivePage(Page page)
{
    const QSignalBlocker quiet(MainPageControl);
    MainPageControl->setCurrentIndex(static_cast<int>(page));
}

void TMainForm::ApplyWindowFit(const WindowFit &fit)
{
    // The minimum size is set to the base size before the resize, so the window cannot be made
    // smaller than the fit.
    setMinimumSize(fit.BaseWidth, fit.BaseHeight);
    resize(fit.BaseWidth, fit.BaseHeight);
    move(fit.Left, fit.Top);
}

void TMainForm::SetWindowResizable(bool resizable, WindowSize base)
{
    // Resizable: only the minimum stays, and the maximum is lifted from any earlier fixed size.
    if (resizable) {
        setMinimumSize(base.width, base.height);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        // The maximised flag is dropped first, so the fixed size applies to a normal window.
        setWindowState(windowState() & ~Qt::WindowMaximized);
        setFixedSize(base.width, base.height);
    }
}

bool TMainForm::IsWindowMaximized() const
{
    return isMaximized();
}

WindowPlace TMainForm::CurrentWindowPlace() const
{
    // The normal place is kept for a maximised window, so that restoring it goes back there.
    const QRect normal = isMaximized() ? normalGeometry() : geometry();
    // geometry().topLeft() - pos() is the frame's offset, and taking it off the normal client
    // corner gives a frame corner like pos(). With pos (100,100), client (108,131) and normal
    // client corner (100,131), the offset is (8,31) and the corner is (92,100).
    const QPoint corner = isMaximized() ? normal.topLeft() - (geometry().topLeft() - pos()) : pos();
    return {corner.x(), corner.y(), normal.width(), normal.height(), isMaximized()};
}

void TMainForm::PlaceWindow(const WindowPlace &place)
{
    // Size and position are set before maximising, so that restoring the window goes back to the
    // saved place.
    resize(place.width, place.height);
    move(place.left, place.top);
    if (place.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TMainForm::SetWindowMaximized(bool maximized)
{
    setWindowState(maximized ? (windowState() | Qt::WindowMaximized)
                             : (windowState() & ~Qt::WindowMaximized));
}

void TMainForm::OpenExternalUrl(const MString &url)
{
    QDesktopServices::openUrl(QUrl(ToQString(url)));
}

void TMainForm::HideWindow()
{
    // Events are processed so the hide takes effect before the caller goes on.
    hide();
    QCoreApplication::processEvents();
}

void TMainForm::ApplyInterfaceLanguage(const MString &englishName)
{
    // Setting the default locale affects QLocale objects made afterwards; the window and the date
    // editor are set directly.
    const QLocale locale = LocaleOfLanguage(ToQString(englishName));
    QLocale::setDefault(locale);
    setLocale(locale);
    DateEdit->setLocale(locale);
    DateEdit->setDisplayFormat(locale.dateFormat(QLocale::ShortFormat));
    // The first character of the locale's decimal point is used, or '.' when the locale gives
    // none.
    graphPage_->SetDecimalSeparator(locale.decimalPoint().isEmpty() ? u'.' : locale.decimalPoint().at(0).unicode());
    if (qtTranslator_) {
        // Any earlier Qt translator is removed before a new language is applied.
        QCoreApplication::removeTranslator(qtTranslator_.get());
        qtTranslator_.reset();
    }
    // English needs no qtbase translation, so none is installed.
    if (locale.language() == QLocale::English)
        return;
    auto translator = std::make_unique<QTranslator>();
    // Looks for qtbase_<locale> in Qt's translations folder. If none loads, no Qt translator stays
    // installed.
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator.get());
        qtTranslator_ = std::move(translator);
    }
}

void TMainForm::ShowStatusText(const MString &text)
{
    statusBar()->showMessage(ToQString(text));
}

void TMainForm::StartTaskTimer()
{
    TaskManTimer->start();
}

void TMainForm::StopTaskTimer()
{
    TaskManTimer->stop();
}

TVsrPage &TMainForm::VsrPage()
{
    // Takes the first TVsrPage under the HRV tab and dereferences it, so BuildVsrPage must have
    // put one there.
    return *PageWidget(Page::VsrAnalyseTS)->findChild<TVsrPage *>();
}

void TMainForm::ShowRecordDateNow() { DateEdit->setDate(QDate::currentDate()); }

void TMainForm::RemoveVMarkers() { GraphPage().View().RemoveVMarkers(); }

void TMainForm::ShowLinkStatus(const MString &label, bool ok, const MString &buttonCaption)
{
    LinkStatusLabel->setText(ToQString(label));
    // Green text for a working link, red for a failed one.
    LinkStatusLabel->setStyleSheet(ok ? QStringLiteral("color: green;") : QStringLiteral("color: red;"));
    ConnectButton->setText(ToQString(buttonCaption));
}
