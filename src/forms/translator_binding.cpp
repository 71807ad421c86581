/*
 * Adapts Qt objects to the InterfaceTranslator. Each named action, widget, tab page, status bar,
 * option group or chart gets an Adapter that reads and writes its text, hint, item texts, window
 * caption and chart titles. Each object is registered under a key made from its own name and the
 * names of its named owners. Registration skips unnamed objects, Qt's inner "qt_" parts and
 * actions without text, and an adapter is detached and dropped when its object is destroyed. The
 * binding also builds the language menu in the menu bar and refills it from the translator
 * whenever the translator reports that its languages changed.
 */
#include "forms/translator_binding.h"

#include "forms/qt_text.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>

namespace {

// Class names are compared up the superclass chain, so a subclass of the named class matches as
// well.
bool InheritsClass(const QObject *object, const char *name)
{
    for (const QMetaObject *m = object->metaObject(); m; m = m->superClass()) {
        if (qstrcmp(m->className(), name) == 0)
            return true;
    }
    return false;
}

// Only the group box's direct radio buttons count; an empty list means the object is not an option
// group.
QList<QRadioButton *> RadioItems(const QObject *object)
{
    const auto *box = qobject_cast<const QGroupBox *>(object);
    return box ? box->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly) : QList<QRadioButton *>();
}

// A drop-down list whose items are fixed texts of the program, marked so by the window that made
// it; lists filled with data (file names, lead names set by the program) are left alone.
QComboBox *FixedItemList(QObject *object)
{
    // A box without the property reads false here and is treated as a data list.
    auto *box = qobject_cast<QComboBox *>(object);
    return box && box->property(kTranslatedItemsProperty).toBool() ? box : nullptr;
}

// The tab widget that shows `object` as one of its pages, and the page's index there.
std::pair<QTabWidget *, int> TabOf(const QObject *object)
{
    // A tab page's parent is the tab widget's inner QStackedWidget, whose parent is the
    // QTabWidget; both steps must hold.
    const auto *page = qobject_cast<const QWidget *>(object);
    if (!page || !qobject_cast<const QStackedWidget *>(page->parent()))
        return {nullptr, -1};
    auto *tabs = qobject_cast<QTabWidget *>(page->parent()->parent());
    const int index = tabs ? tabs->indexOf(const_cast<QWidget *>(page)) : -1;
    // An index of -1, meaning the page is not one of that tab widget's pages, gives the same
    // {nullptr, -1} as every other miss.
    return index < 0 ? std::pair<QTabWidget *, int>{nullptr, -1} : std::pair{tabs, index};
}

// The property a widget shows its text in, if any.
const char *TextProperty(const QObject *object)
{
    // A group box shows its text as its title, so it needs its own case.
    if (qobject_cast<const QGroupBox *>(object))
        return "title";
    const QMetaObject *m = object->metaObject();
    // Any other object with a text property (labels, buttons and the like) uses it; an object
    // without one has no translatable text.
    return m->indexOfProperty("text") >= 0 ? "text" : nullptr;
}

// Hints are "short|long": the tooltip shows the short part, the status bar the long one.
MString JoinHint(const QString &tip, const QString &status)
{
    // For example, tip "Open" and status "Open a record" give "Open|Open a record"; an empty
    // status, or one equal to the tip, gives just "Open".
    return FromQString(status.isEmpty() || status == tip ? tip : tip + QLatin1Char('|') + status);
}
void SplitHint(const MString &hint, QString &tip, QString &status)
{
    const QString text = ToQString(hint);
    // Only the first bar splits: "a|b|c" gives tip "a" and status "b|c"; with no bar, both parts
    // get the whole text.
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    tip = bar < 0 ? text : text.left(bar);
    status = bar < 0 ? text : text.mid(bar + 1);
}

} // namespace

namespace {
// Qt names the inner parts of its widgets "qt_..." (a spin box's line edit, a tab widget's bar);
// they are not ours to relabel: writing a spin box's inner text would change its value.
bool HasOwnName(const QObject *object)
{
    const QString name = object->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}
} // namespace

// For example, a button "OkBtn" inside an unnamed page inside "MainForm" gives "OkBtn<-MainForm".
// An empty key means the object is never registered.
MString ComponentKey(const QObject *object)
{
    if (!object || !HasOwnName(object))
        return {};
    MString key = FromQString(object->objectName());
    // Unnamed owners (layout pages, containers) are left out of the chain.
    for (const QObject *owner = object->parent(); owner; owner = owner->parent()) {
        // Named owners are appended from the nearest to the topmost, so the key reads from the
        // object outward.
        if (HasOwnName(owner))
            key += MString(u"<-") + FromQString(owner->objectName());
    }
    return key;
}

// The order of the tests matters: actions first, then chart views, then option groups and marked
// combo boxes, so that none of these falls through to the plain-control case; remaining widgets
// are forms when they are top-level windows.
int32_t ComponentKind(const QObject *object)
{
    if (!object)
        return ikNone;
    if (qobject_cast<const QAction *>(object))
        return ikMenuItem;
    if (InheritsClass(object, "QChartView"))
        return ikChart;
    // FixedItemList takes a non-const pointer, but here it only reads the box.
    if (!RadioItems(object).isEmpty() || FixedItemList(const_cast<QObject *>(object)))
        return ikRadioGroup;
    if (const auto *widget = qobject_cast<const QWidget *>(object))
        return widget->isWindow() ? ikForm : ikControl;
    return ikNone;
}

// Wraps one QObject for the translator. Each accessor tries the object's possible kinds in turn
// and returns empty, or changes nothing, when none of them fits.
class TranslatorBinding::Adapter : public InterfaceComponent {
public:
    explicit Adapter(QObject *object) : object_(object) {}
    QObject *Object() const { return object_; }

    MString Text() const override
    {
        if (const auto *action = qobject_cast<const QAction *>(object_))
            return FromQString(action->text());
        // A tab page is labelled by its tab's text, not by any text of its own.
        if (const auto [tabs, index] = TabOf(object_); tabs)
            return FromQString(tabs->tabText(index));
        // A status bar's text is its current message; SetText shows the new message with no
        // timeout.
        if (const auto *bar = qobject_cast<const QStatusBar *>(object_))
            return FromQString(bar->currentMessage());
        const char *property = TextProperty(object_);
        return property ? FromQString(object_->property(property).toString()) : MString();
    }
    void SetText(const MString &text) override
    {
        if (auto *action = qobject_cast<QAction *>(object_))
            action->setText(ToQString(text));
        else if (const auto [tabs, index] = TabOf(object_); tabs)
            tabs->setTabText(index, ToQString(text));
        else if (auto *bar = qobject_cast<QStatusBar *>(object_))
            bar->showMessage(ToQString(text));
        else if (const char *property = TextProperty(object_))
            object_->setProperty(property, ToQString(text));
    }
    MString Hint() const override
    {
        // A tooltip equal to the one Qt derives from the action's text is reported as an empty
        // hint, so only a tooltip set explicitly counts.
        if (const auto *action = qobject_cast<const QAction *>(object_))
            return FromQString(action->toolTip() == StrippedText(action->text()) ? QString() : action->toolTip());
        if (const auto [tabs, index] = TabOf(object_); tabs)
            return FromQString(tabs->tabToolTip(index));
        const auto *widget = qobject_cast<const QWidget *>(object_);
        // A widget reports its tooltip and status tip joined into one "short|long" hint.
        return widget ? JoinHint(widget->toolTip(), widget->statusTip()) : MString();
    }
    void SetHint(const MString &hint) override
    {
        QString tip, status;
        // A hint without a bar sets the tooltip and the status tip to the same whole text.
        SplitHint(hint, tip, status);
        if (auto *action = qobject_cast<QAction *>(object_)) {
            action->setToolTip(tip);
            action->setStatusTip(status);
        } else if (const auto [tabs, index] = TabOf(object_); tabs) {
            // Tabs have no status tip, so only the short part is used.
            tabs->setTabToolTip(index, tip);
        } else if (auto *widget = qobject_cast<QWidget *>(object_)) {
            widget->setToolTip(tip);
            widget->setStatusTip(status);
        }
    }
    int ItemCount() const override
    {
        // A marked combo box comes first; an unmarked combo box has no radio buttons, so it
        // reports zero items.
        if (const QComboBox *box = FixedItemList(object_))
            return box->count();
        return static_cast<int>(RadioItems(object_).size());
    }
    MString ItemText(int i) const override
    {
        if (const QComboBox *box = FixedItemList(object_))
            return FromQString(box->itemText(i));
        // For option groups, i must lie below ItemCount.
        return FromQString(RadioItems(object_).value(i)->text());
    }
    void SetItemText(int i, const MString &text) override
    {
        // An out-of-range radio index finds no button and changes nothing.
        if (QComboBox *box = FixedItemList(object_))
            box->setItemText(i, ToQString(text));
        else if (QRadioButton *item = RadioItems(object_).value(i))
            item->setText(ToQString(text));
    }
    MString Caption() const override
    {
        // The caption is the window title, which is only meaningful for objects registered as
        // forms.
        const auto *widget = qobject_cast<const QWidget *>(object_);
        return widget ? FromQString(widget->windowTitle()) : MString();
    }
    void SetCaption(const MString &caption) override
    {
        if (auto *widget = qobject_cast<QWidget *>(object_))
            widget->setWindowTitle(ToQString(caption));
    }

    // Charts: the title, each series by its name, the axes in the order they were added.
    MString ChartTitle() const override
    {
        const QChart *chart = ChartOf(object_);
        return chart ? FromQString(chart->title()) : MString();
    }
    void SetChartTitle(const MString &title) override
    {
        if (QChart *chart = ChartOf(object_))
            chart->setTitle(ToQString(title));
    }
    int SeriesCount() const override
    {
        const QChart *chart = ChartOf(object_);
        return chart ? static_cast<int>(chart->series().size()) : 0;
    }
    MString SeriesName(int i) const override
    {
        const QAbstractSeries *series = SeriesAt(i);
        // SeriesName reads the series' objectName, and SeriesTitle reads the name shown in the
        // legend; only the latter is ever written.
        return series ? FromQString(series->objectName()) : MString();
    }
    MString SeriesTitle(int i) const override
    {
        const QAbstractSeries *series = SeriesAt(i);
        return series ? FromQString(series->name()) : MString();
    }
    void SetSeriesTitle(int i, const MString &title) override
    {
        if (QAbstractSeries *series = SeriesAt(i))
            series->setName(ToQString(title));
    }
    int AxisCount() const override
    {
        const QChart *chart = ChartOf(object_);
        // The axes are counted across the whole chart, in the order QChart::axes returns them.
        return chart ? static_cast<int>(chart->axes().size()) : 0;
    }
    MString AxisTitle(int i) const override
    {
        const QAbstractAxis *axis = AxisAt(i);
        return axis ? FromQString(axis->titleText()) : MString();
    }
    void SetAxisTitle(int i, const MString &title) override
    {
        if (QAbstractAxis *axis = AxisAt(i))
            axis->setTitleText(ToQString(title));
    }

private:
    static QChart *ChartOf(QObject *object)
    {
        auto *view = qobject_cast<QChartView *>(object);
        return view ? view->chart() : nullptr;
    }
    QAbstractSeries *SeriesAt(int i) const
    {
        QChart *chart = ChartOf(object_);
        // An index outside the chart's series gives nullptr, so every series accessor then returns
        // empty or does nothing.
        return chart && i >= 0 && i < chart->series().size() ? chart->series().at(i) : nullptr;
    }
    QAbstractAxis *AxisAt(int i) const
    {
        QChart *chart = ChartOf(object_);
        return chart && i >= 0 && i < chart->axes().size() ? chart->axes().at(i) : nullptr;
    }

    // Qt's own tooltip for an action is its text without the "&" marks and the trailing "...".
    static QString StrippedText(QString text)
    {
        // For example, "&Open..." becomes "Open".
        text.remove(QLatin1Char('&'));
        if (text.endsWith(QLatin1String("...")))
            text.chop(3);
        return text;
    }

    // The object is not owned; the destroyed handler in Register removes the adapter before the
    // pointer could dangle.
    QObject *object_;
};

TranslatorBinding::TranslatorBinding(InterfaceTranslator &translator, MString untranslatedPath)
    : translator_(translator), untranslatedPath_(std::move(untranslatedPath))
{
    // The translator calls back when its list of languages changes, so that the menu is rebuilt.
    translator_.SetLanguagesChanged([this] { FillLanguageMenu(); });
}

TranslatorBinding::~TranslatorBinding()
{
    // The language callback and every destroyed connection are cut first, so no callback can reach
    // this binding while it is being taken apart; only then are the remaining adapters detached.
    translator_.SetLanguagesChanged({});
    for (const QMetaObject::Connection &connection : connections_)
        QObject::disconnect(connection);
    if (languageMenu_)
        languageMenu_->clear(); // its items call back into this binding
    for (const auto &adapter : adapters_)
        translator_.Detach(adapter.get());
}

// Each object is registered at most once; a repeat registration is found by pointer and ignored.
void TranslatorBinding::Register(QObject *object)
{
    const MString key = ComponentKey(object);
    const int32_t kind = ComponentKind(object);
    if (key.IsEmpty() || kind == ikNone)
        return;
    // Menu items without text, separators among them, are not registered.
    if (kind == ikMenuItem && qobject_cast<QAction *>(object)->text().isEmpty())
        return;
    for (const auto &adapter : adapters_) {
        if (adapter->Object() == object)
            return;
    }
    auto adapter = std::make_unique<Adapter>(object);
    // The translator and the destroyed handler hold only the raw pointer; ownership stays in
    // adapters_.
    Adapter *raw = adapter.get();
    adapters_.push_back(std::move(adapter));
    translator_.Register(key, kind, raw);
    // A component that goes away first must never be written to again.
    connections_.push_back(QObject::connect(object, &QObject::destroyed, [this, raw] {
        translator_.Detach(raw);
        // The adapter is erased only after the translator has detached it, so the translator never
        // holds a freed adapter.
        std::erase_if(adapters_, [raw](const auto &a) { return a.get() == raw; });
    }));
}

void TranslatorBinding::RegisterComponents(QObject *root)
{
    if (!root)
        return;
    // findChildren searches recursively, so the whole tree under root is visited; the duplicate
    // check keeps a repeated call from registering anything twice.
    Register(root);
    for (QObject *child : root->findChildren<QObject *>())
        Register(child);
}

void TranslatorBinding::RegisterMenu(QMenu *menu)
{
    if (!menu)
        return;
    // Submenus are followed recursively; a plain item has no menu and returns at the null check.
    for (QAction *action : menu->actions()) {
        Register(action);
        RegisterMenu(action->menu());
    }
}

void TranslatorBinding::BuildLanguageMenu(QMenuBar *host)
{
    if (!host)
        return;
    // An existing menu with the language menu's name is reused; otherwise a new one titled
    // "Language" is appended to the menu bar.
    languageMenu_ = host->findChild<QMenu *>(QString::fromUtf16(InterfaceTranslator::kLangMenuName));
    if (!languageMenu_) {
        languageMenu_ = new QMenu(QStringLiteral("Language"), host);
        languageMenu_->setObjectName(QString::fromUtf16(InterfaceTranslator::kLangMenuName));
        host->addMenu(languageMenu_);
    }
    FillLanguageMenu();
}

void TranslatorBinding::FillLanguageMenu()
{
    if (!languageMenu_)
        return;
    // clear deletes the earlier actions, which the menu owns because addAction created them.
    languageMenu_->clear();
    for (const InterfaceTranslator::MenuItem &item : translator_.LanguageMenu()) {
        // A "-" caption becomes a separator, not an item.
        if (item.Caption == u"-") {
            languageMenu_->addSeparator();
            continue;
        }
        QAction *action = languageMenu_->addAction(ToQString(item.Caption));
        action->setObjectName(ToQString(item.Name));
        // Every item except the save-untranslated command is checkable.
        const bool language = !(item.Name == InterfaceTranslator::kSaveUntranslatedName);
        action->setCheckable(language);
        action->setChecked(item.Checked);
        // The name and caption are copied into the lambda because item is only a reference that
        // lasts for one pass of the loop.
        const MString name = item.Name, caption = item.Caption;
        // Queued: a selection rebuilds this menu, which deletes the action being triggered.
        QObject::connect(action, &QAction::triggered, languageMenu_, [this, name, caption] {
            // The path for the untranslated texts set at construction is passed along with every
            // click.
            translator_.LanguageMenuClick(name, caption, untranslatedPath_);
        }, Qt::QueuedConnection);
    }
}
