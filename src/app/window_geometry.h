#pragma once
// Window-size rules of the main window, as plain arithmetic so tests need no screen.

struct WorkArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct WindowFit {
    int BaseWidth = 0;
    int BaseHeight = 0;
    int Left = 0;
    int Top = 0;
    bool SmallDisplay = false;
};

// Clamps the design size to the work area and centres the window on it.
WindowFit FitWindowToWorkArea(const WorkArea &area, int width, int height);

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize &) const = default;
};

// FormResize: a page that may not be resized keeps the base size; no page goes below it.
WindowSize ClampWindowSize(bool resizablePage, WindowSize requested, WindowSize base);

// Where the window stands: its frame's top-left corner, its size, and whether it is maximised.
struct WindowPlace {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;
    bool operator==(const WindowPlace &) const = default;
};

// The place a window kept from an earlier run takes on this work area: no smaller than the base
// size, no larger than the area, and wholly on it (a screen may have shrunk since).
WindowPlace FitStoredPlace(const WindowPlace &stored, const WorkArea &area, WindowSize base);
