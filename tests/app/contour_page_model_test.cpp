// What the contour page's picture asks of the analysis, before a record and with leads and markers
// the settings or a drag could name wrongly.
#include "app/contour_page_model.h"

#include <gtest/gtest.h>

TEST(ContourPageModel, WithoutARecordNothingLoadsAndNothingIsBuilt)
{
    ContourPageModel model;
    EXPECT_FALSE(model.HasRecord());
    EXPECT_EQ(model.RecordDuration(), 0);
    EXPECT_EQ(model.LoadVisible(1, 11, 0.01), 0);
    // With no record, the fragment from 1 to 6 counts as outside it, so the analysis below neither
    // builds a picture nor owes a report.
    EXPECT_TRUE(model.FragmentOutsideRecord(1, 6));
    const ContourPictureSource::FragmentOutcome outcome = model.AnalyseFragment(1, 6, 0.004);
    EXPECT_FALSE(outcome.built);
    EXPECT_FALSE(outcome.reportDue);
}

TEST(ContourPageModel, LeadsAndMarkersOutsideTheirRangesGiveNothingAndChangeNothing)
{
    ContourPageModel model;
    // The values -1 and kLeadCount sit just outside the range from each side, and 1000 lies far
    // beyond it; each must give empty channels and zero extremes.
    for (int lead : {-1, kLeadCount, 1000}) {
        EXPECT_TRUE(model.VisibleChannel(lead).empty()) << lead;
        EXPECT_TRUE(model.ComplexChannel(lead).empty()) << lead;
        EXPECT_EQ(model.ComplexMax(lead), 0) << lead;
        EXPECT_EQ(model.ComplexMin(lead), 0) << lead;
    }
    for (int marker : {-1, kMarkerCount, 64}) {
        EXPECT_TRUE(model.MarkerName(marker).IsEmpty()) << marker;
        EXPECT_EQ(model.MarkerTime(marker), 0) << marker;
        // Dropping or hand-placing an out-of-range marker must change nothing, as the checks after
        // the loop show.
        model.DropMarker(marker, 0.3);
        model.SetHandPlacedTime(marker, 0.3);
    }
    EXPECT_EQ(model.HandPlacedSet(), 0u);
    EXPECT_EQ(model.MarkerCount(), kMarkerCount);
    EXPECT_EQ(model.MarkerName(0), MString(u"P0"));
    EXPECT_EQ(model.MarkerName(kMarkerCount - 1), MString(u"T1"));
    model.DropMarker(3, 0.25);
    // HandPlacedSet is a bit mask, so dropping marker 3 sets bit 3 and gives 8.
    EXPECT_EQ(model.HandPlacedSet(), 1u << 3);
    model.ResetMarkers();
    EXPECT_EQ(model.HandPlacedSet(), 0u);
}
