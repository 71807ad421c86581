/*
 * Creates the main window's export, help and chest-electrode annotation windows as its children
 * and wires them up. Menu items and the cardiogram's pop-up open the two exports with an
 * ExportSource taken from the live session. Help buttons, the help menu item and tab changes drive
 * the help controller, and key presses reaching the main window go to the annotation controller.
 * An Updater task registered with the application's task manager calls RefreshInterface every 500
 * ms. The destructor stops that task, removes the event filter and resets every callback that
 * captures this object, because the windows outlive it.
 */
#include "forms/secondary_windows.h"

#include "app/session.h"
#include "forms/about_page.h"
#include "forms/cg_help_form.h"
#include "forms/edf_export_form.h"
#include "forms/graph_ts.h"
#include "forms/main_form.h"
#include "forms/recording_panel.h"
#include "forms/text_export_form.h"
#include "forms/translator_binding.h"
#include "forms/v_annotate_form.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QTabWidget>

namespace {

// Refresh period in milliseconds handed to the task manager.
constexpr float kRefreshMs = 500;

// Any page other than the cardiogram and HRV pages maps to Other, meaning it has no page help.
GraphHelpController::HelpPage HelpPageOf(Page page)
{
    if (page == Page::GraphTS)
        return GraphHelpController::HelpPage::Cardiogram;
    if (page == Page::VsrAnalyseTS)
        return GraphHelpController::HelpPage::Hrv;
    return GraphHelpController::HelpPage::Other;
}

} // namespace

TSecondaryWindows::Updater::Updater(TSecondaryWindows &owner, MTaskManager manager)
    : MTaskBase(std::move(manager)), owner_(owner)
{
    // The owner resets this updater first in its destructor, before anything the refresh uses is
    // taken down.
    TaskManager().AddTask(this, 0, kRefreshMs);
}

TSecondaryWindows::TSecondaryWindows(Application &app, TMainForm &form, TRecordingPanel &panel, Session &session)
    : app_(app), form_(form), panel_(panel), session_(session)
{
    TranslatorBinding *translation = form.Translation();
    edfExport_ = new TEdfExportForm(app, &form, translation);
    textExport_ = new TExportForm(app, &form, translation);
    help_ = new TCGHelpForm(app, &form, translation);
    vAnnotate_ = new TVAnnotateForm(&form, translation);
    // The last time of the active record is read through a lambda, so the controller gets the
    // current value at each call rather than one fixed at construction.
    annotate_ = std::make_unique<VAnnotateController>(app, *vAnnotate_, *this, session.Recording().Annotations(),
                                                      [&session] { return session.ActiveRecord().LastTime(); });

    // A menu item that is not found is skipped, leaving the export reachable only by other routes.
    if (auto *item = form.findChild<QAction *>(QStringLiteral("EdfExportMenuItem")))
        connect(item, &QAction::triggered, this, [this] { EdfExportMenuItemClick(); });
    if (auto *item = form.findChild<QAction *>(QStringLiteral("TextExportMenuItem")))
        connect(item, &QAction::triggered, this, [this] { TextExportMenuItemClick(); });

    // In file view the cardiogram's pop-up offers the text export beside the picture.
    TGraphPage &page = form.GraphPage();
    ExportPopupMenu = new QMenu(page.CGPaintBox);
    ExportPopupMenu->setObjectName(QStringLiteral("ExportPopupMenu"));
    QAction *toText = ExportPopupMenu->addAction(QString::fromUtf16(u"Экспортировать в текстовый файл"));
    toText->setObjectName(QStringLiteral("ExportToTextItem"));
    connect(toText, &QAction::triggered, this, [this] { TextExportMenuItemClick(); });
    ExportPopupMenu->addAction(page.PrintAsImageItem);
    if (translation)
        translation->RegisterMenu(ExportPopupMenu);
    // In file work mode the export menu replaces the cardiogram's usual pop-up; in any other mode
    // the usual one is shown.
    page.CGPaintBox->onContextMenu = [this, &page](const QPoint &at) {
        (app_.State().WorkMode == wmFile ? ExportPopupMenu : page.CGPopupMenu)->popup(at);
    };

    GraphHelpController &helpLogic = help_->Controller();
    // The cardiogram and HRV pages' help buttons and the help menu's item open the page's help.
    const auto showPageHelp = [this, &helpLogic] {
        helpLogic.GraphHelpBtnClick(HelpPageOf(form_.ActivePage()));
    };
    // findChildren returns every button with this name, one per page that has help.
    for (auto *button : form.findChildren<QAbstractButton *>(QStringLiteral("GraphHelpBtn")))
        connect(button, &QAbstractButton::clicked, this, showPageHelp);
    auto *pageHelpItem = form.findChild<QAction *>(QStringLiteral("PageHelpMenuItem"));
    if (pageHelpItem)
        connect(pageHelpItem, &QAction::triggered, this, showPageHelp);
    const auto pageChanged = [this, &helpLogic, pageHelpItem] {
        helpLogic.PageChanged();
        // The help menu item is enabled only on pages that map to their own help page.
        if (pageHelpItem)
            pageHelpItem->setEnabled(HelpPageOf(form_.ActivePage()) != GraphHelpController::HelpPage::Other);
    };
    if (auto *pages = form.findChild<QTabWidget *>(QStringLiteral("MainPageControl")))
        connect(pages, &QTabWidget::currentChanged, this, pageChanged);

    vAnnotate_->onButton = [this](int index) { annotate_->Annotate(index); };
    vAnnotate_->onEditChange = [this](int index, const MString &text) { annotate_->EditChange(index, text); };
    vAnnotate_->onShow = [this] { annotate_->FormShow(); };
    vAnnotate_->onKey = [this](int code) { annotate_->KeyDown(code); };
    // The filter sees events sent to the main window itself; eventFilter acts only on key presses.
    form.installEventFilter(this);
    updater_ = std::make_unique<Updater>(*this, app.TaskManager());
}

TSecondaryWindows::~TSecondaryWindows()
{
    // The task goes first, so no refresh runs while the filter and callbacks are being undone.
    updater_.reset();
    TMainForm &form = form_;
    form.removeEventFilter(this);
    // The windows live on with the main window; nothing of theirs may reach this object now.
    TGraphPage &page = form.GraphPage();
    // The plain pop-up is restored without capturing this object, because the paint box outlives
    // it.
    page.CGPaintBox->onContextMenu = [&page](const QPoint &at) { page.CGPopupMenu->popup(at); };
    vAnnotate_->onButton = nullptr;
    vAnnotate_->onEditChange = nullptr;
    vAnnotate_->onShow = nullptr;
    vAnnotate_->onKey = nullptr;
}

ExportSource TSecondaryWindows::Source()
{
    ExportSource source;
    // Exports always read the live buffers' active record; the patient name comes from the
    // recording panel's name field.
    source.record = &session_.Live().Buffers().Active();
    source.patientName = panel_.RecordName();
    source.startDate = session_.Live().Clock().StartDateTime();
    source.hasChestLead = app_.State().HasChestLead;
    return source;
}

void TSecondaryWindows::EdfExportMenuItemClick() { edfExport_->Open(Source()); }

void TSecondaryWindows::TextExportMenuItemClick() { textExport_->Open(Source()); }

void TSecondaryWindows::RefreshInterface()
{
    TMainForm &form = form_;
    // Nothing is refreshed while the application is closing or while the main window is hidden.
    if (app_.State().Closing || !form.isVisible())
        return;
    const Page page = form.ActivePage();
    const QRect frame = form.frameGeometry();
    // The annotation controller is told whether the cardiogram page is active and is given the
    // main window's outer frame rectangle, title bar included, so it can place its window.
    annotate_->RefreshInterface(page == Page::GraphTS, WorkArea{frame.x(), frame.y(), frame.width(), frame.height()});
    help_->Controller().RefreshInterface(HelpPageOf(page));
    // The about page is refreshed only while it is the active tab.
    if (page == Page::AboutUsTS)
        if (auto *about = form.findChild<TAboutPage *>(QStringLiteral("AboutPB")))
            about->RefreshInterface();
}

bool TSecondaryWindows::AnnotateV(int second, const MString &text)
{
    return form_.GraphPage().View().AnnotateV(second, text);
}

bool TSecondaryWindows::eventFilter(QObject *watched, QEvent *event)
{
    // The main window's key handler: F1..F8 annotate while the annotation window is shown.
    if (event->type() == QEvent::KeyPress)
        annotate_->KeyDown(TVAnnotateForm::AnnotationKeyCode(static_cast<QKeyEvent *>(event)->key()));
    // The base result is returned, so the filter never consumes a key press; the main window still
    // gets it.
    return QObject::eventFilter(watched, event);
}
