// The real main window with the delivered language files: which language it comes up in, that the
// English interface holds no Russian text on any page, switching languages from the menu, and the
// translator's template when no language file is delivered.
#include "forms/main_form.h"
#include "forms/translator_binding.h"
#include "i18n/lang_file.h"
#include "tests/app/test_application.h"
#include "tests/foundation/test_files.h"
#include "tests/forms/simulated_desktop.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMenu>
#include <QMenuBar>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace
{

namespace fs = std::filesystem;

// This is the built program's data folder. The language tests skip when its lang folder lacks
// either language file.
const fs::path kDeliveredData = fs::path(CORVANTA_BIN_DIR) / "data";
// Screenshots go beside the build folder, one subfolder per language. They are written but never
// compared.
const fs::path kScreenshots = fs::path(CORVANTA_BIN_DIR).parent_path() / "screenshots";

// Looks for any character in the Unicode Cyrillic block, U+0400 to U+04FF, which is how Russian
// text is recognised throughout these tests. An empty string never has one.
bool HasCyrillic(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF)
            return true;
    }
    return false;
}

// Converts through UTF-8 so the program's own string type is judged by the same check.
bool HasCyrillic(const MString &text)
{
    return HasCyrillic(QString::fromStdString(text.ToUtf8()));
}

// The locale variables the system language is read from, set for one test and put back after.
class LocaleScope
{
public:
    // All three variables are unset first because LC_ALL and LC_MESSAGES take precedence over
    // LANG. With lang null, no locale variable is left set at all.
    explicit LocaleScope(const char *lang)
    {
        for (const char *name : kNames) {
            const char *value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        if (lang)
            setenv("LANG", lang, 1);
    }
    // Restores each variable to its saved value, or unsets it when it had none, so later tests see
    // the environment they started with.
    ~LocaleScope()
    {
        for (const auto &[name, value] : saved_) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }
    // Copying is deleted so the environment is restored exactly once, by the one scope that saved
    // it.
    LocaleScope(const LocaleScope &) = delete;
    LocaleScope &operator=(const LocaleScope &) = delete;

private:
    static constexpr const char *kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<const char *, std::optional<std::string>>> saved_;
};

// Every text a person can see or hear from one object: its text properties, the items of lists,
// tabs and tables, and what a chart scene shows.
void TextsOf(QObject *object, const QString &where, std::vector<std::pair<QString, QString>> &out)
{
    // Empty texts are dropped. Each kept text is labelled with the object's name and the place
    // within the object it came from, so a failure points at the widget.
    const auto add = [&](const QString &what, const QString &text) {
        if (!text.isEmpty())
            out.emplace_back(where + QLatin1Char('.') + what, text);
    };
    const QMetaObject *meta = object->metaObject();
    // Reads every readable QString and QStringList property through the meta-object, so texts are
    // found without knowing the widget's class. A list property is joined with one item per line.
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isReadable())
            continue;
        const int type = property.metaType().id();
        if (type == QMetaType::QString)
            add(QString::fromLatin1(property.name()), property.read(object).toString());
        else if (type == QMetaType::QStringList)
            add(QString::fromLatin1(property.name()), property.read(object).toStringList().join(QLatin1Char('\n')));
    }
    // Tab labels, combo items and model cells are not properties, so they are read from the widget
    // kinds that hold them.
    if (const auto *tabs = qobject_cast<QTabWidget *>(object)) {
        for (int i = 0; i < tabs->count(); ++i) {
            add(QStringLiteral("tab%1").arg(i), tabs->tabText(i));
            add(QStringLiteral("tabHint%1").arg(i), tabs->tabToolTip(i));
        }
    }
    if (const auto *bar = qobject_cast<QStatusBar *>(object))
        add(QStringLiteral("message"), bar->currentMessage());
    if (const auto *box = qobject_cast<QComboBox *>(object)) {
        for (int i = 0; i < box->count(); ++i)
            add(QStringLiteral("item%1").arg(i), box->itemText(i));
    }
    if (const auto *view = qobject_cast<QAbstractItemView *>(object); view && view->model()) {
        const QAbstractItemModel *model = view->model();
        for (int c = 0; c < model->columnCount(); ++c)
            add(QStringLiteral("header%1").arg(c), model->headerData(c, Qt::Horizontal).toString());
        // At most 500 rows are read, which bounds the walk over a large model; every column and
        // column header is still read.
        for (int r = 0; r < model->rowCount() && r < 500; ++r) {
            add(QStringLiteral("vheader%1").arg(r), model->headerData(r, Qt::Vertical).toString());
            for (int c = 0; c < model->columnCount(); ++c) {
                const QModelIndex index = model->index(r, c);
                add(QStringLiteral("cell%1,%2").arg(r).arg(c), index.data().toString());
                add(QStringLiteral("cellHint%1,%2").arg(r).arg(c), index.data(Qt::ToolTipRole).toString());
            }
        }
    }
    // Objects in a graphics scene are not children of the view, so each scene object and its
    // children are walked under the view's name.
    if (const auto *view = qobject_cast<QGraphicsView *>(object); view && view->scene()) {
        for (QGraphicsItem *item : view->scene()->items()) {
            if (QGraphicsObject *shown = item->toGraphicsObject()) {
                TextsOf(shown, where + QStringLiteral(">scene"), out);
                for (QObject *part : shown->findChildren<QObject *>())
                    TextsOf(part, where + QStringLiteral(">scene>") + part->objectName(), out);
            }
        }
    }
}

// Whether `object` is one of the language menu's items, which name each language in itself.
bool InLanguageMenu(const QObject *object)
{
    // Walks up the parent chain, so the language menu and everything under it are excluded. Those
    // items name each language in itself, so the Russian item always holds Russian.
    for (const QObject *o = object; o; o = o->parent()) {
        if (o->objectName() == QString::fromUtf16(InterfaceTranslator::kLangMenuName))
            return true;
    }
    return false;
}

// The texts of every window of the program with Russian in them, one line each.
std::vector<std::string> RussianTexts()
{
    // Each object is walked once, however many times the window lists yield it.
    std::set<QObject *> seen;
    std::vector<std::pair<QString, QString>> texts;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        QList<QObject *> objects = window->findChildren<QObject *>();
        // The window itself is prepended because findChildren returns only its descendants.
        objects.prepend(window);
        for (QObject *object : objects) {
            if (!seen.insert(object).second || InLanguageMenu(object))
                continue;
            // Unnamed objects are labelled by class name so their texts can still be traced in a
            // failure message.
            const QString name = object->objectName().isEmpty()
                                     ? QString::fromLatin1(object->metaObject()->className())
                                     : object->objectName();
            TextsOf(object, name, texts);
        }
    }
    std::vector<std::string> russian;
    for (const auto &[where, text] : texts) {
        if (HasCyrillic(text))
            russian.push_back(where.toStdString() + ": " + text.toStdString());
    }
    return russian;
}

// Puts each line on its own indented line for a readable assertion message. An empty list gives an
// empty string.
std::string Joined(const std::vector<std::string> &lines)
{
    std::string all;
    for (const std::string &line : lines)
        all += "\n  " + line;
    return all;
}

class TranslationTest : public testing::Test
{
protected:
    // Only the app-data folder is made here. Each test starts the program itself, through Start,
    // under the locale it needs.
    void SetUp() override { fs::create_directories(folder_ / "appdata"); }
    void TearDown() override { Stop(); }

    bool DeliveredLanguages() const
    {
        return fs::exists(kDeliveredData / "lang" / "english.lng") &&
               fs::exists(kDeliveredData / "lang" / "russian.lng");
    }

    // The form is destroyed before the application because the form is built on a reference to it.
    void Stop()
    {
        form_.reset();
        app_.reset();
    }

    // Starts the program as a user would: a fresh window over the given data folder.
    TMainForm &Start(const fs::path &data = kDeliveredData)
    {
        // Any previous program is stopped first, so the settings it writes on closing are on disk
        // before the new one reads them.
        Stop();
        app_ = MakeTestApplication((folder_ / "appdata").string(), data.string());
        // The window stands alone, with no attachment or record behind it, on a 1280 by 1000 work
        // area.
        form_ = std::make_unique<TMainForm>(*app_, WindowAlone(), DesktopFormOptions(WorkArea{0, 0, 1280, 1000}));
        form_->show();
        QApplication::processEvents();
        return *form_;
    }

    // Waits (generously: the machine may be busy) until the start-up lines reach the log view.
    void WaitForLog()
    {
        auto *log = form_->findChild<QPlainTextEdit *>(QStringLiteral("LogMemo"));
        ASSERT_NE(log, nullptr);
        // Polls up to 300 times at 20 ms, about six seconds. It returns without failing if the log
        // is still empty then.
        for (int i = 0; i < 300 && log->toPlainText().isEmpty(); ++i)
            QTest::qWait(20);
    }

    QAction *LanguageItem(const QString &caption)
    {
        // Finds the language menu by its object name and matches items by exact text, so the
        // caption must be the language's own name. Returns null when either the menu or the item
        // is missing.
        auto *menu = form_->menuBar()->findChild<QMenu *>(QString::fromUtf16(InterfaceTranslator::kLangMenuName));
        if (!menu)
            return nullptr;
        for (QAction *action : menu->actions()) {
            if (action->text() == caption)
                return action;
        }
        return nullptr;
    }

    // Shows every page in turn (hidden tabs too) and saves a picture of each.
    void VisitEveryPage(const std::string &language)
    {
        auto *tabs = form_->findChild<QTabWidget *>(QStringLiteral("MainPageControl"));
        ASSERT_NE(tabs, nullptr);
        const fs::path folder = kScreenshots / language;
        std::error_code error;
        fs::create_directories(folder, error);
        for (int i = 0; i < tabs->count(); ++i) {
            // Hidden tabs are made visible so every page is shown once. The first page is made
            // current again afterwards.
            tabs->setTabVisible(i, true);
            tabs->setCurrentIndex(i);
            QApplication::processEvents();
            // Files are named by tab index and page object name, so one language's pictures sort
            // in tab order.
            const std::string file = std::to_string(i) + "-" + tabs->widget(i)->objectName().toStdString() + ".png";
            // A failed folder creation or save is ignored, since the pictures are not part of any
            // check.
            form_->grab().save(QString::fromStdString((folder / file).string()));
        }
        tabs->setCurrentIndex(0);
        QApplication::processEvents();
    }

    std::string Setting(const char16_t *key) { return app_->Settings().ReadTextSetting(key).ToUtf8(); }
    std::string Language() { return app_->Translator().LanguageName().ToUtf8(); }

    TempDir dir_;
    const fs::path folder_ = dir_.Path();
    std::unique_ptr<Application> app_;
    std::unique_ptr<TMainForm> form_;
};

TEST_F(TranslationTest, SystemLanguageChoosesTheInterfaceLanguage)
{
    // Skips rather than fails when the built language files are absent, as the other tests that
    // need them do.
    if (!DeliveredLanguages())
        GTEST_SKIP() << "the language files are not built in " << kDeliveredData;
    // Each case pairs a locale with the expected language and connect-button caption. An unknown
    // locale and the C locale both end in English.
    const struct {
        const char *lang;
        const char16_t *language;
        const char16_t *connect;
    } cases[] = {
        {"en_US.UTF-8", u"English", u"Connect"},
        {"ru_RU.UTF-8", u"Русский", u"Подключить"},
        {"de_DE.UTF-8", u"English", u"Connect"}, // through the fallback
        {"C", u"English", u"Connect"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lang);
        Stop(); // closing writes the settings: a fresh start needs them gone after that
        // Removing the app data drops the language stored by the previous case, which would
        // otherwise win over the locale.
        fs::remove_all(folder_ / "appdata");
        fs::create_directories(folder_ / "appdata");
        // The locale is set before Start because the language is chosen when the program starts.
        LocaleScope locale(c.lang);
        TMainForm &form = Start();
        EXPECT_EQ(Language(), MString(c.language).ToUtf8());
        EXPECT_EQ(form.findChild<QPushButton *>(QStringLiteral("ConnectButton"))->text(),
                  QString::fromUtf16(c.connect));
        EXPECT_EQ(Setting(u"Lang_Name"), MString(c.language).ToUtf8());
        // Also keeps the text walk honest: in Russian it must find Russian.
        EXPECT_EQ(RussianTexts().empty(), MString(c.language) == u"English") << Joined(RussianTexts());
        QAction *current = LanguageItem(QString::fromUtf16(c.language));
        ASSERT_NE(current, nullptr);
        EXPECT_TRUE(current->isChecked());
    }
}

TEST_F(TranslationTest, EnglishInterfaceHoldsNoRussianOnAnyPage)
{
    if (!DeliveredLanguages())
        GTEST_SKIP() << "the language files are not built in " << kDeliveredData;
    LocaleScope locale("en_US.UTF-8");
    Start();
    // Stops the test if the locale did not give English, since every check below assumes it.
    ASSERT_EQ(Language(), "English");
    // Waiting first brings the log's start-up lines under both the Russian-text walk and the
    // template of used texts.
    WaitForLog();
    VisitEveryPage("en");
    EXPECT_TRUE(RussianTexts().empty()) << "Russian left in the English interface:" << Joined(RussianTexts());

    // Every text the program translated at run time has an English entry: the template lists the
    // texts met without one with an empty translation.
    const MString path = MString::FromUtf8((folder_ / "used.lng").string());
    ASSERT_TRUE(app_->Translator().SaveUntranslated(path));
    LangContent used;
    MString why;
    ASSERT_EQ(langfile::Load(path, used, false, why), langfile::ReadResult::Ok) << why.ToUtf8();
    std::vector<std::string> missing;
    // Only text entries are checked here, because the visible controls and menu items were already
    // covered by the widget walk above.
    for (const LangEntry &entry : used.Entries) {
        if (entry.Kind == ikText && HasCyrillic(entry.Key) && entry.Translated.IsEmpty())
            missing.push_back(entry.Key.ToUtf8());
    }
    EXPECT_TRUE(missing.empty()) << "texts without an English entry:" << Joined(missing);
}

TEST_F(TranslationTest, LanguageMenuRelabelsAtOnceAndIsRemembered)
{
    if (!DeliveredLanguages())
        GTEST_SKIP() << "the language files are not built in " << kDeliveredData;
    LocaleScope locale("en_US.UTF-8");
    TMainForm &form = Start();
    ASSERT_EQ(Language(), "English");

    auto *tabs = form.findChild<QTabWidget *>(QStringLiteral("MainPageControl"));
    auto *file = form.findChild<QMenu *>(QStringLiteral("FileMenuItem"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(file, nullptr);
    // The order is Russian, English, then Russian again, so both directions are checked and a
    // second switch must still relabel.
    const struct {
        const char16_t *language;
        const char16_t *connect, *firstTab, *fileMenu;
    } steps[] = {
        {u"Русский", u"Подключить", u"Начало работы", u"Файл"},
        {u"English", u"Connect", u"Getting started", u"File"},
        {u"Русский", u"Подключить", u"Начало работы", u"Файл"},
    };
    for (const auto &step : steps) {
        const std::string name = MString(step.language).ToUtf8();
        SCOPED_TRACE(name);
        QAction *item = LanguageItem(QString::fromUtf16(step.language));
        ASSERT_NE(item, nullptr);
        item->trigger();
        QApplication::processEvents(); // the menu's items act once the click has returned
        EXPECT_EQ(Language(), name);
        EXPECT_EQ(form.findChild<QPushButton *>(QStringLiteral("ConnectButton"))->text(),
                  QString::fromUtf16(step.connect));
        EXPECT_EQ(tabs->tabText(0), QString::fromUtf16(step.firstTab));
        EXPECT_EQ(file->menuAction()->text(), QString::fromUtf16(step.fileMenu));
        // Each switch is stored at once, not only when the program closes.
        EXPECT_EQ(Setting(u"Lang_Name"), name);
        // The item is looked up again after the switch, so the check holds even if relabelling
        // replaced the menu's items.
        ASSERT_NE(LanguageItem(QString::fromUtf16(step.language)), nullptr);
        EXPECT_TRUE(LanguageItem(QString::fromUtf16(step.language))->isChecked());
        if (MString(step.language) == u"English") {
            EXPECT_TRUE(RussianTexts().empty()) << "Russian left after switching:" << Joined(RussianTexts());
        }
    }

    // The stored choice wins over the system's language at the next start.
    Start();
    // Start closed the previous program and reopened it with the English locale still set, so
    // Russian here can only come from the stored setting.
    EXPECT_EQ(Language(), "Русский");
    EXPECT_EQ(form_->findChild<QPushButton *>(QStringLiteral("ConnectButton"))->text(),
              QString::fromUtf16(u"Подключить"));
}

TEST_F(TranslationTest, DatesAndTheToolkitsDialogsFollowTheLanguage)
{
    if (!DeliveredLanguages())
        GTEST_SKIP() << "the language files are not built in " << kDeliveredData;
    LocaleScope locale("en_US.UTF-8");
    TMainForm &form = Start();
    ASSERT_EQ(Language(), "English");
    auto *date = form.findChild<QDateEdit *>(QStringLiteral("DateEdit"));
    ASSERT_NE(date, nullptr);
    // The day is above 12, so the expected texts tell the day-first and month-first orders apart.
    date->setDate(QDate(2026, 12, 16));
    const struct {
        const char16_t *language;
        QLocale::Language locale;
        const char *dateText;
        const char *cancel; // the toolkit's own button text
    } steps[] = {
        {u"Русский", QLocale::Russian, "16.12.2026", "Отмена"},
        {u"English", QLocale::English, "12/16/26", "Cancel"},
        {u"Русский", QLocale::Russian, "16.12.2026", "Отмена"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(MString(step.language).ToUtf8());
        LanguageItem(QString::fromUtf16(step.language))->trigger();
        QApplication::processEvents();
        EXPECT_EQ(date->locale().language(), step.locale);
        EXPECT_EQ(date->text().toStdString(), step.dateText);
        // Translating the toolkit's own Cancel text shows that the toolkit's translations switch
        // along with the program's.
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), step.cancel);
    }
}

TEST_F(TranslationTest, WithoutLanguageFilesTheTemplateHoldsEveryKeyUsedAndLoadsBack)
{
    // The data folder holds a lang folder with no language file in it.
    const fs::path data = folder_ / "data";
    fs::create_directories(data / "lang");
    LocaleScope locale("en_US.UTF-8");
    TMainForm &form = Start(data);
    WaitForLog(); // texts logged at start are program texts met at run time

    auto *menu = form.menuBar()->findChild<QMenu *>(QString::fromUtf16(InterfaceTranslator::kLangMenuName));
    ASSERT_NE(menu, nullptr);
    // With no language file found, the menu holds only a separator and the save item.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_TRUE(menu->actions()[0]->isSeparator());
    QAction *save = menu->actions()[1];
    EXPECT_EQ(save->text(), QStringLiteral("Save Untranslated"));
    save->trigger();
    QApplication::processEvents();

    const fs::path written = folder_ / "appdata" / "Untranslated.lng";
    ASSERT_TRUE(fs::exists(written));
    LangContent content;
    MString why;
    ASSERT_EQ(langfile::Load(MString::FromUtf8(written.string()), content, false, why), langfile::ReadResult::Ok)
        << why.ToUtf8();
    // The map is indexed by key for lookup; a repeated key keeps its last entry.
    std::map<MString, LangEntry> entries;
    for (const LangEntry &entry : content.Entries)
        entries[entry.Key] = entry;

    // Control keys are computed by ComponentKey from the found object, so these expectations do
    // not depend on the key's format.
    const auto keyOf = [&form](const char *name) { return ComponentKey(form.findChild<QObject *>(name)); };
    const struct {
        MString key;
        const char16_t *source;
        int32_t kind;
    } expected[] = {
        {keyOf("ConnectButton"), u"Подключить", ikControl},
        {keyOf("ConnectTS"), u"Начало работы", ikControl},
        {keyOf("NameLabel"), u"Имя", ikControl},
        {keyOf("OpenFileMenuItem"), u"&Oткрыть файл", ikMenuItem},
        {keyOf("FilterRG"), u"Цифровой фильтр", ikRadioGroup},
        {keyOf("FilterRG") + u"->RadioItem4", u"Выключен", ikControl},
        {keyOf("FilterPresetComboBox") + u"->RadioItem0", u"Ультра", ikControl},
        {keyOf("SaveAsBitBtn"), u"Сохранить как...", ikControl},
        {u"Программа запущена", u"Программа запущена", ikText},
        {u"lang\\ru\\", u"lang\\ru\\", ikText},
    };
    // Each expected key must be present with its Russian source and its kind. The set covers plain
    // controls, a menu item, a radio group with its items, and run-time texts whose key is the
    // text itself.
    for (const auto &e : expected) {
        SCOPED_TRACE(e.key.ToUtf8());
        // Guards against a named object that yields no key, which would otherwise look up an empty
        // key.
        ASSERT_FALSE(e.key.IsEmpty());
        const auto it = entries.find(e.key);
        ASSERT_NE(it, entries.end());
        EXPECT_EQ(it->second.Source.ToUtf8(), MString(e.source).ToUtf8());
        EXPECT_EQ(it->second.Kind, e.kind);
    }

    // Loads back: a translator finds it as a language and takes its entries.
    const fs::path lang = folder_ / "back";
    fs::create_directories(lang);
    // The file is copied into a folder of its own, so the scan below must find exactly one
    // language.
    fs::copy_file(written, lang / "untranslated.lng");
    InterfaceTranslator back;
    ASSERT_EQ(back.ScanFolder(MString::FromUtf8(lang.string() + "/")), 1);
    EXPECT_TRUE(back.SelectByName(u"Untranslated"));
    // The translator takes every entry of the file, so its count equals the loaded template's.
    EXPECT_EQ(back.Count(), static_cast<int>(content.Entries.size()));
    ASSERT_NE(back.Find(keyOf("ConnectButton")), nullptr);
    EXPECT_EQ(back.Find(keyOf("ConnectButton"))->Source.ToUtf8(), "Подключить");
}

} // namespace
