#pragma once
// One translatable thing: its five texts, its kind and, when it is bound to one, its component.

#include "foundation/mstring.h"

// The kinds, stored as numbers in language files.
enum InterfaceKind : int32_t {
    ikControl = 0,    // text (caption) and hint
    ikMenuItem = 1,   // caption and hint
    ikText = 2,       // a text shown by the program logic; the key is the text itself
    ikForm = 3,       // caption under key + "->Caption"
    ikChart = 4,      // chart, series and axis titles
    ikRadioGroup = 5, // like a control, plus key + "->RadioItem" + i per item
    ikNone = 6,       // not translatable
};

// The five texts of one entry, in their stored order.
struct StringsObject {
    MString Key;
    MString Source;
    MString Translated;
    MString SourceHint;
    MString TranslatedHint;
};

class InterfaceComponent;

struct InterfaceObject : StringsObject {
    int32_t Kind = ikText;
    // Not owned; null for program texts and for entries only read from a file.
    InterfaceComponent *Component = nullptr;
};

// What the translator needs from a window component. The widget side implements it; the
// translator never sees a widget. Optional parts default to "none".
class InterfaceComponent {
public:
    virtual ~InterfaceComponent() = default;

    virtual MString Text() const = 0;
    virtual void SetText(const MString &text) = 0;
    virtual MString Hint() const = 0;
    virtual void SetHint(const MString &hint) = 0;

    // Radio group items.
    virtual int ItemCount() const { return 0; }
    virtual MString ItemText(int) const { return {}; }
    virtual void SetItemText(int, const MString &) {}

    // Form caption (the window title).
    virtual MString Caption() const { return {}; }
    virtual void SetCaption(const MString &) {}

    // Chart: its title, its series by name and its axes by position.
    virtual MString ChartTitle() const { return {}; }
    virtual void SetChartTitle(const MString &) {}
    virtual int SeriesCount() const { return 0; }
    virtual MString SeriesName(int) const { return {}; }
    virtual MString SeriesTitle(int) const { return {}; }
    virtual void SetSeriesTitle(int, const MString &) {}
    virtual int AxisCount() const { return 0; }
    virtual MString AxisTitle(int) const { return {}; }
    virtual void SetAxisTitle(int, const MString &) {}
};
