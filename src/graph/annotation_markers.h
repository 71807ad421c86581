#pragma once
// The chest-electrode annotations of a record on the cardiogram: a tree keyed by the whole second
// of the record at which the electrode was moved, each holding the position's text. They show as
// markers on the V strip and in its title.

#include "foundation/mstring.h"
#include "foundation/mvararray.h"

class G2dChannel;

namespace annotation {

inline constexpr int kColour = 255;
inline constexpr float kLineMm = 0.6f;
inline constexpr int kFontSize = 12;

// The text valid at `t`: the last annotation made at or before it, the first one when `t` comes
// before them all, empty when there are none.
MString At(const MVarArray &annotations, double t);

// One annotation marker at `second` with `text`.
void AddMarker(G2dChannel &channel, int second, const MString &text);

// Replaces the channel's markers with one marker per annotation, at its second.
void PlaceMarkers(G2dChannel *channel, const MVarArray &annotations);

} // namespace annotation
