#pragma once
// A drawing surface of paper strips: a back bitmap holding a list of channel panes laid out in
// columns and rows, scaled in millimetres from the target's resolution so the same code serves
// the screen, pictures and printed pages. It also smooths the live feed: samples pushed in bursts
// are released evenly on the display tick.
//
// Clear, SetGeometry, FitScale, Draw, PushBuffered and Play (and the other operations that touch
// channels) hold the graph's re-entrant lock; channel, marker and text operations called directly
// on a channel do not, so callers keep those on the interface thread or hold Lock() themselves.

#include "foundation/containers.h"
#include "foundation/mlock.h"
#include "foundation/mstring.h"
#include "graph/g2dchannel.h"

#include <QImage>
#include <QRect>

#include <functional>
#include <vector>

class QPaintDevice;
class QPainter;

// Where a graph's finished picture goes: a paint device (an image the window shows, a picture to
// be saved) or a painter already open on a printer or PDF page. Without either the picture stays
// in the graph's back bitmap.
class G2dTarget {
public:
    G2dTarget() = default;
    G2dTarget(QPaintDevice *device) : device_(device) {}
    G2dTarget(QPainter *painter) : painter_(painter) {}

    bool IsNull() const { return !device_ && !painter_; }
    // Copies the picture to `rect`, stretched when the picture was drawn at reduced resolution.
    void Present(const QImage &picture, const QRect &rect, bool stretch) const;

private:
    QPaintDevice *device_ = nullptr;
    QPainter *painter_ = nullptr;
};

struct G2dHit {
    int channel = -1;
    double x = 0;
    double y = 0;
};

struct G2dSelection {
    int channel = -1;
    double x = 0;     // world X at the selection's left edge
    double width = 0; // X units
};

class G2dGraph {
public:
    // Pictures above this many pixels are drawn at reduced resolution and stretched on output.
    static constexpr double kMaxPixels = 10'000'000;

    G2dGraph();
    G2dGraph(const G2dGraph &) = delete;
    G2dGraph &operator=(const G2dGraph &) = delete;

    G2dChannel *AddChannel(const MString &title);
    G2dChannel *GetChannel(int index) const;
    int ChannelCount() const;
    void ClearChannels();

    void Clear();
    void SetGeometry(G2dTarget canvas, int pixelsPerInch, double mmPerY, double mmPerX, const QRect &rect);
    void FitScale(double xSpan, double ySpan);
    void SetScrollMode(int mode, double leadMm);
    void SetYOrigin(int flags, double offset);
    void SetColours(int gridColour, int lineColour, double lineWidthMm);
    void CopyStyle(const G2dGraph &other);
    void SetPoints(int channelIndex, const double *xs, int n, const double *ys);
    void PlaceEmptyAt(int channelIndex, double x);
    void PushBuffered(int channelIndex, const double *xs, int n, const double *ys);
    void Play();
    void Draw(bool withFrame);
    void MarkGridDirty();

    double VisibleSpan() const;
    double UnitsPerPixel() const;
    double PixelsToUnits(double pixels, int channelIndex) const;
    // Coordinates are pixels of the back bitmap.
    G2dHit HitTest(int x, int y) const;
    void SetSelection(int x, int width);
    G2dSelection GetSelection() const;
    // The selection rectangle in pixels of the back bitmap.
    int SelectionLeft() const { return selectionLeft_; }
    int SelectionWidth() const { return selectionWidth_; }
    void ShowSelection(bool visible);

    // Where the play clock reads the time, in milliseconds; the program's clock unless replaced.
    void SetClock(std::function<double()> milliseconds);

    MCriticalSection &Lock() const { return lock_; }
    // The back bitmap; hold Lock() while using it, or take PictureCopy().
    const QImage &Picture() const { return back_; }
    QImage PictureCopy() const;
    bool Stretched() const { return stretched_; }
    int PixelsPerInch() const { return pixelsPerInch_; }
    int RequestedPixelsPerInch() const { return requestedPixelsPerInch_; }
    double MmPerX() const { return mmPerX_; }
    double MmPerY() const { return mmPerY_; }
    const QRect &WorkingRect() const { return working_; }
    const QRect &RequestedRect() const { return requested_; }
    int BufferCapacity() const;
    double PlayPosition() const;
    double PlayRate() const;

    // Axis-label switches, applied at the next layout: Y labels left and right, X labels on top
    // (first row only) and at the bottom (last row of each column only).
    bool leftYLabels = true;
    bool rightYLabels = true;
    bool topXLabels = true;
    bool bottomXLabels = true;

private:
    void Layout();
    void ApplyScrollMode(G2dChannel &channel) const;
    void ResetBuffer(int capacity);
    double NowMs() const;

    mutable MCriticalSection lock_;
    ObjectFactoryT<G2dChannel> channels_;
    G2dTarget target_;
    QImage back_;
    QRect requested_;
    QRect working_;
    bool stretched_ = false;
    int pixelsPerInch_ = 96;
    int requestedPixelsPerInch_ = 96;
    double mmPerX_ = 25;
    double mmPerY_ = 10;
    int scrollMode_ = g2dPage;
    double leadMm_ = 0;
    bool gridDirty_ = false;

    int selectionLeft_ = 0;
    int selectionWidth_ = 500;
    bool selectionVisible_ = false;

    // Playback: one row per channel, element 0 the header {count, newest X}.
    std::vector<std::vector<G2dBufPoint>> buffer_;
    int capacity_ = 0;
    double measuredNewestX_ = 0;
    double measuredAtMs_ = 0;
    bool measured_ = false;
    double rate_ = 0; // X units per ms
    double lastPlayMs_ = 0;
    double playPosition_ = 0;
    std::function<double()> clock_;
};
