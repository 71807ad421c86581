#pragma once
// What the chest-electrode annotation logic needs from its window and from the cardiogram. The
// annotation window implements the first, the cardiogram page the second; tests use fakes.

#include "app/window_geometry.h"
#include "foundation/mstring.h"

class VAnnotateUi {
public:
    virtual ~VAnnotateUi() = default;

    virtual MString EditText(int index) const = 0;
    // Without running the edit's change handler.
    virtual void SetEditText(int index, const MString &text) = 0;
    virtual void FocusButton(int index) = 0;
    virtual bool IsShown() const = 0;
    virtual WindowSize Size() const = 0;
    virtual void ShowAt(int left, int top) = 0;
    virtual void HideWindow() = 0;
};

class VAnnotateView {
public:
    virtual ~VAnnotateView() = default;

    // The annotation just made: its marker on V and V's title. False when V is not shown.
    virtual bool AnnotateV(int second, const MString &text) = 0;
};
