/*
 * Implements every InterfaceComponent accessor over public fields, so a test sets a widget's texts
 * directly, lets the translator write through the setters and then reads the fields back. Item,
 * series and axis counts are the sizes of the vectors, and an index passed to an indexed accessor
 * must be below the matching count.
 */
#pragma once
// A component with plain fields, standing in for a widget.

#include "i18n/interface_object.h"

#include <vector>

struct FakeComponent : InterfaceComponent {
    MString text, hint, caption, chartTitle;
    // SeriesCount comes from seriesNames alone, so seriesTitles needs at least as many elements
    // for SeriesTitle and SetSeriesTitle to reach every series.
    std::vector<MString> items, seriesNames, seriesTitles, axes;

    MString Text() const override { return text; }
    void SetText(const MString &t) override { text = t; }
    MString Hint() const override { return hint; }
    void SetHint(const MString &h) override { hint = h; }
    int ItemCount() const override { return static_cast<int>(items.size()); }
    MString ItemText(int i) const override { return items[static_cast<size_t>(i)]; }
    void SetItemText(int i, const MString &t) override { items[static_cast<size_t>(i)] = t; }
    MString Caption() const override { return caption; }
    void SetCaption(const MString &c) override { caption = c; }
    MString ChartTitle() const override { return chartTitle; }
    void SetChartTitle(const MString &t) override { chartTitle = t; }
    int SeriesCount() const override { return static_cast<int>(seriesNames.size()); }
    MString SeriesName(int i) const override { return seriesNames[static_cast<size_t>(i)]; }
    MString SeriesTitle(int i) const override { return seriesTitles[static_cast<size_t>(i)]; }
    void SetSeriesTitle(int i, const MString &t) override { seriesTitles[static_cast<size_t>(i)] = t; }
    int AxisCount() const override { return static_cast<int>(axes.size()); }
    MString AxisTitle(int i) const override { return axes[static_cast<size_t>(i)]; }
    void SetAxisTitle(int i, const MString &t) override { axes[static_cast<size_t>(i)] = t; }
};
