#pragma once
// Binds Qt objects to the interface translator: keys from the objectName chain
// ("PrintButton<-MainForm"), kinds from the Qt class, and the "Language" menu.

#include "i18n/interface_translator.h"

#include <QMetaObject>
#include <QPointer>

#include <memory>
#include <vector>

class QMenu;
class QMenuBar;
class QObject;

// Set to true on a drop-down list whose items are fixed texts of the program: its items are then
// translated like a radio group's.
inline constexpr const char *kTranslatedItemsProperty = "translatedItems";

// The key of a named object: its name, then "<-" and each named owner's name up the chain;
// empty for an object without a name.
MString ComponentKey(const QObject *object);
// Widget -> control, radio-button group -> radio group, chart view -> chart, top-level window ->
// form, QAction -> menu item; anything else is not translatable.
int32_t ComponentKind(const QObject *object);

class TranslatorBinding {
public:
    TranslatorBinding(InterfaceTranslator &translator, MString untranslatedPath);
    ~TranslatorBinding();
    TranslatorBinding(const TranslatorBinding &) = delete;
    TranslatorBinding &operator=(const TranslatorBinding &) = delete;

    // Registers `root` and every named object it owns.
    void RegisterComponents(QObject *root);
    // Registers the actions of a menu with a caption, recursively.
    void RegisterMenu(QMenu *menu);
    // Finds or makes the "Language" menu on the bar and fills it from the translator.
    void BuildLanguageMenu(QMenuBar *host);

private:
    class Adapter;
    void Register(QObject *object);
    void FillLanguageMenu();

    InterfaceTranslator &translator_;
    MString untranslatedPath_;
    std::vector<std::unique_ptr<Adapter>> adapters_;
    std::vector<QMetaObject::Connection> connections_;
    QPointer<QMenu> languageMenu_;
};
