// Qt objects bound to the translator: keys, kinds, applying a language and the language menu.
#include "forms/translator_binding.h"

#include "forms/qt_text.h"
#include "i18n/lang_file.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Fields are non-owning pointers into children parented to form, so Qt deletes them with it. The
// Russian texts are the originals that Apply(true) must put back.
struct Window {
    QMainWindow form;
    QWidget *page;
    QPushButton *print;
    QGroupBox *mode;
    QAction *open;
    QMenu *file;

    Window()
    {
        form.setObjectName("MainForm");
        form.setWindowTitle(QString::fromUtf16(u"Кардиограф"));
        page = new QWidget(&form); // unnamed: left out of the keys
        print = new QPushButton(QString::fromUtf16(u"Печать"), page);
        print->setObjectName("PrintButton");
        print->setToolTip(QString::fromUtf16(u"Печать записи"));
        mode = new QGroupBox(QString::fromUtf16(u"Пациент"), page);
        mode->setObjectName("ModeRG");
        // The radio buttons get no object name. The language file addresses the second one by its
        // position, as ModeRG<-MainForm->RadioItem1.
        new QRadioButton(QString::fromUtf16(u"Человек"), mode);
        new QRadioButton(QString::fromUtf16(u"Иное животное"), mode);
        file = form.menuBar()->addMenu(QString::fromUtf16(u"Файл"));
        // The name goes on the menu's own action, which is the object that ComponentKey and
        // ComponentKind see.
        file->menuAction()->setObjectName("FileMenuItem");
        open = new QAction(QString::fromUtf16(u"Открыть"), &form);
        open->setObjectName("OpenMenuItem");
        file->addAction(open);
    }
};

// Keys are the object name followed by "<-" and the owning form's name, and the form's own key is
// just its name. An unnamed widget still has a kind (ikControl) but an empty key. qApp is not part
// of any form, so it gets an empty key and ikNone.
TEST(TranslatorBinding, KeysAndKindsFollowTheQtObjects)
{
    Window w;
    // Placed on the page with no object name, to show the empty key alongside a nonempty kind.
    QLabel unnamed(w.page);
    struct Case {
        const QObject *object;
        const char16_t *key;
        int32_t kind;
    } cases[] = {
        {&w.form, u"MainForm", ikForm},
        {w.print, u"PrintButton<-MainForm", ikControl},
        {w.mode, u"ModeRG<-MainForm", ikRadioGroup},
        {w.open, u"OpenMenuItem<-MainForm", ikMenuItem},
        {&unnamed, u"", ikControl},
        {qApp, u"", ikNone},
    };
    for (const Case &c : cases) {
        // The key is streamed into the failure message so a failing row can be told apart.
        EXPECT_EQ(ComponentKey(c.object), MString(c.key)) << MString(c.key).ToUtf8();
        EXPECT_EQ(ComponentKind(c.object), c.kind) << MString(c.key).ToUtf8();
    }
}

// Saves one english.lng, binds the window, scans the folder and picks the language from the
// generated menu. It then checks every bound text, restores the originals, and applies once more
// after the window is destroyed.
TEST(TranslatorBinding, LanguageMenuSwitchesEveryBoundText)
{
    // The process id in the folder name keeps concurrent runs from sharing files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("corvanta-binding-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    LangContent english;
    english.Language = u"English";
    english.EnglishName = u"English";
    // The hint defaults to empty, so only the print button's entry carries a tooltip translation.
    const auto add = [&english](const char16_t *key, const char16_t *translated, int32_t kind, const char16_t *hint = u"") {
        LangEntry e;
        e.Key = key;
        e.Translated = translated;
        e.TranslatedHint = hint;
        e.Kind = kind;
        english.Entries.push_back(e);
    };
    add(u"PrintButton<-MainForm", u"Print", ikControl, u"Print the record");
    add(u"ModeRG<-MainForm", u"Patient", ikRadioGroup);
    add(u"ModeRG<-MainForm->RadioItem1", u"Other animal", ikControl);
    add(u"OpenMenuItem<-MainForm", u"&Open", ikMenuItem);
    // The window title has its own key with a ->Caption suffix instead of a child name.
    add(u"MainForm->Caption", u"Cardiograph", ikControl);
    ASSERT_TRUE(langfile::Save(MString::FromUtf8((dir / "english.lng").string()), english));

    // Declared outside the inner block so it outlives both the window and the binding.
    InterfaceTranslator translator;
    {
        Window w;
        TranslatorBinding binding(translator, MString::FromUtf8((dir / "Untranslated.lng").string()));
        binding.RegisterComponents(&w.form);
        binding.RegisterMenu(w.file);
        // Exactly one language is expected, the english.lng saved above; the folder is passed with
        // a trailing slash.
        ASSERT_EQ(translator.ScanFolder(MString::FromUtf8(dir.string() + "/")), 1);
        // Built after the scan so the menu has an entry for the language just found.
        binding.BuildLanguageMenu(w.form.menuBar());

        QMenu *languages = w.form.menuBar()->findChild<QMenu *>("LangMenuItem");
        ASSERT_NE(languages, nullptr);
        EXPECT_EQ(languages->title(), QStringLiteral("Language"));
        ASSERT_EQ(languages->actions().size(), 1);
        // Events are processed after the trigger so any queued work runs before the checks.
        languages->actions()[0]->trigger();
        QApplication::processEvents();

        EXPECT_EQ(translator.LanguageName(), MString(u"English"));
        EXPECT_EQ(w.print->text(), QStringLiteral("Print"));
        EXPECT_EQ(w.print->toolTip(), QStringLiteral("Print the record"));
        EXPECT_EQ(w.mode->title(), QStringLiteral("Patient"));
        const auto radios = w.mode->findChildren<QRadioButton *>();
        // The first radio button has no entry in english.lng, so its original text stays.
        EXPECT_EQ(radios[0]->text(), QString::fromUtf16(u"Человек")) << "no translation: stays";
        EXPECT_EQ(radios[1]->text(), QStringLiteral("Other animal"));
        EXPECT_EQ(w.open->text(), QStringLiteral("&Open"));
        EXPECT_EQ(w.form.windowTitle(), QStringLiteral("Cardiograph"));
        // Applying a language must leave the menu at one checked entry rather than adding another.
        ASSERT_EQ(languages->actions().size(), 1) << "rebuilt, not appended to";
        EXPECT_TRUE(languages->actions()[0]->isChecked());

        // Apply(true) brings back the texts the widgets had when they were registered.
        translator.Apply(true);
        EXPECT_EQ(w.print->text(), QString::fromUtf16(u"Печать"));
        EXPECT_EQ(radios[1]->text(), QString::fromUtf16(u"Иное животное"));
        EXPECT_EQ(w.form.windowTitle(), QString::fromUtf16(u"Кардиограф"));
    }
    // The window is gone; applying again must not reach it.
    translator.Apply(false);
    // Removes english.lng and anything else written into the temporary folder.
    std::filesystem::remove_all(dir);
}

} // namespace
