#pragma once
// The main window. It builds the pages, menus and status bar, forwards every event to the
// MainController and carries out what the controller asks through MainWindowUi.

#include "app/application.h"
#include "app/main_controller.h"
#include "app/main_window_ui.h"
#include "app/session_control.h"
#include "forms/graph_ts.h"
#include "foundation/mtasktimer.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QButtonGroup;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTextEdit;
class QTimer;
class QTranslator;
class TCheckedComboBox;
class TContourPage;
class TGraphPage;
class TVsrPage;
class TranslatorBinding;

struct MainFormOptions {
    // The process command line, quotes removed.
    MString commandLine;
    // The screen's work area; empty: the screen the window is on.
    std::optional<WorkArea> workArea;
    // Whether a printer is installed and selected; empty: ask the print system.
    std::function<bool()> printerPresent;
    // What the window does for its logic; null: the window's own, on its cardiogram page.
    SessionObserver *observer = nullptr;
};

// No Q_OBJECT: the window has no signals of its own (its connections are lambdas), and moc
// cannot read the program's C++20 headers.
class TMainForm : public QMainWindow, public MainWindowUi
{
public:
    static constexpr int kDesignClientWidth = 816;
    static constexpr int kDesignClientHeight = 527;

    // session: the running program behind the window (a test of the window alone gives its own).
    TMainForm(Application &app, SessionControl &session, MainFormOptions options = {}, QWidget *parent = nullptr);
    ~TMainForm() override;

    MainController &Controller() { return *controller_; }
    QAction *Action(MenuItem item) const { return menuActions_[static_cast<size_t>(item)]; }
    QWidget *PageWidget(Page page) const { return pages_[static_cast<size_t>(page)]; }
    TGraphPage &GraphPage() { return *graphPage_; }
    // The window's own observer (the cardiogram page's, the help window's and the about page's).
    GraphPageHooks &PageHooks() { return pageHooks_; }
    SessionObserver &Observer() { return *observer_; }
    TVsrPage &VsrPage();
    TContourPage &ContourPage() { return *contourPage_; }
    Application &App() { return app_; }
    // The secondary windows register their components here.
    TranslatorBinding *Translation() { return translatorBinding_.get(); }

    // MainWindowUi
    void SetMenuChecked(MenuItem item, bool checked) override;
    void SetMenuEnabled(MenuItem item, bool enabled) override;
    void SetMenuVisible(MenuItem item, bool visible) override;
    void SetGraphAmpl(int mmPerMv) override;
    void SetGraphSpeed(int mmPerS) override;
    void SetGridColor(int bgr) override;
    void SetLineColor(int bgr) override;
    void SetLeadsBoxItems(const std::vector<CheckItem> &items) override;
    void SetMarkingLeadBoxItems(const std::vector<CheckItem> &items) override;
    void SetFilterKind(int kind) override;
    int FilterKind() const override;
    void SetFilterPresetEnabled(bool enabled) override;
    void ShowPatientImage(bool human) override;
    void SetHelpText(HelpView view, const MString &text) override;
    bool LoadHelpFile(HelpView view, const MString &path) override;
    void ClearRecordFields() override;
    void SetNextConnectVisible(bool visible) override;
    void ClearLogView() override;
    void AppendLogView(const MString &text) override;
    void SetTabVisible(Page page, bool visible) override;
    TabShown TabRule(Page page) const override;
    bool IsTabVisible(Page page) const override;
    Page ActivePage() const override;
    void SetActivePage(Page page) override;
    void ApplyWindowFit(const WindowFit &fit) override;
    void SetWindowResizable(bool resizable, WindowSize base) override;
    bool IsWindowMaximized() const override;
    WindowPlace CurrentWindowPlace() const override;
    void PlaceWindow(const WindowPlace &place) override;
    void SetWindowMaximized(bool maximized) override;
    void HideWindow() override;
    void OpenExternalUrl(const MString &url) override;
    void ShowStatusText(const MString &text) override;
    void ApplyInterfaceLanguage(const MString &englishName) override;
    void StartTaskTimer() override;
    void StopTaskTimer() override;
    void ShowRecordDateNow() override;
    void RemoveVMarkers() override;
    void ShowLinkStatus(const MString &label, bool ok, const MString &buttonCaption) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    // The page table's builders of the pages whose widgets the window itself handles.
    void BuildConnectPage(QWidget *page);
    void BuildGraphPage(QWidget *page);
    void BuildAnalyzePage(QWidget *page);
    void BuildSystemPage(QWidget *page);

private:
    void BuildPages();
    void BuildMenu();
    void BuildHelpMenu();
    QAction *AddMenuItem(QWidget *menu, MenuItem item, const char *name, const QString &caption);
    QTextEdit *HelpEdit(HelpView view) const;
    void ChooseColour(bool grid);
    void FormShow();

    Application &app_;
    MainFormOptions options_;
    SessionControl &session_;
    GraphPageHooks pageHooks_;
    SessionObserver *observer_;
    std::unique_ptr<TranslatorBinding> translatorBinding_;
    std::unique_ptr<MainController> controller_;
    TaskTimerDriver taskTimerDriver_;

    std::array<QAction *, static_cast<size_t>(MenuItem::UpdateReady) + 1> menuActions_{};
    std::array<QWidget *, kPageCount> pages_{};
    QTabWidget *MainPageControl = nullptr;
    QTimer *TaskManTimer = nullptr;

    // Start page.
    QTextEdit *SelectRegimHelpRichEdit = nullptr;
    QPushButton *ConnectButton = nullptr;
    QLabel *LinkStatusLabel = nullptr;
    QPushButton *OpenButton = nullptr;
    QGroupBox *SaveGroupBox = nullptr;
    QLineEdit *NameEdit = nullptr;
    QDateEdit *DateEdit = nullptr;
    QPlainTextEdit *FileNotesMemo = nullptr;
    QPushButton *SaveBitBtn = nullptr;
    QPushButton *NewRecordButton = nullptr;
    QPushButton *NextConnectButton = nullptr;
    QListWidget *FilesListBox = nullptr;
    QLabel *ConnectHumanImage = nullptr;
    QLabel *ConnectAnimalImage = nullptr;
    QLabel *ConnectNorvaleImage = nullptr;

    // Cardiogram page.
    QSpinBox *GraphSpeedEdit = nullptr;
    QSpinBox *GraphAmplEdit = nullptr;
    TCheckedComboBox *LeadsComboBox = nullptr;
    TCheckedComboBox *FilterPresetComboBox = nullptr;
    QPushButton *GridColorPanel = nullptr;
    QPushButton *LineColorPanel = nullptr;
    int gridColor_ = 0;
    int lineColor_ = 0;

    // Contour-analysis page.
    TCheckedComboBox *CAMarkingLeadCB = nullptr;
    TContourPage *contourPage_ = nullptr;

    // System/filter page.
    QPlainTextEdit *LogMemo = nullptr;
    QGroupBox *FilterRG = nullptr;
    QButtonGroup *filterButtons_ = nullptr;
    QTextEdit *FilterHelpRichEdit = nullptr;
    QWidget *Src0PB = nullptr;

    std::unique_ptr<TGraphPage> graphPage_;
    // The toolkit's own texts (file and print dialogs) in the interface language.
    std::unique_ptr<QTranslator> qtTranslator_;

    bool shown_ = false;
};
