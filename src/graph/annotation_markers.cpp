#include "graph/annotation_markers.h"

#include "graph/g2dchannel.h"

namespace annotation {

MString At(const MVarArray &annotations, double t)
{
    // Children are kept in key order, so the first one is the earliest.
    const MVarArray *found = annotations.Child(0);
    for (int i = 1; i < annotations.ChildCount(); ++i) {
        const MVarArray *item = annotations.Child(i);
        if (item->Key.AsInt() > t)
            break;
        found = item;
    }
    return found ? found->Value.AsString() : MString();
}

void AddMarker(G2dChannel &channel, int second, const MString &text)
{
    G2dMarker *marker = channel.AddMarker(text, second);
    // Placing keeps markers outside the window at its edges; an annotation stays at its second.
    marker->x = second;
    marker->colour = kColour;
    marker->pixelFixed = false;
    marker->visible = true;
    marker->showLevel = false;
    marker->widthMm = kLineMm;
    marker->fontSize = kFontSize;
}

void PlaceMarkers(G2dChannel *channel, const MVarArray &annotations)
{
    if (!channel)
        return;
    channel->ClearMarkers();
    for (int i = 0; i < annotations.ChildCount(); ++i)
        if (const MVarArray *item = annotations.Child(i))
            AddMarker(*channel, item->Key.AsInt(), item->Value.AsString());
}

} // namespace annotation
