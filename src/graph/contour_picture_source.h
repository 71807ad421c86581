#pragma once
// What the contour page's picture draws, asked of the analysis behind it in plain values: the
// record's span, the visible stretch, the fragment's averaged complex and its markers, the texts.
// No Qt here, so the analysis side (app/) implements it without a painter.

#include "foundation/mstring.h"

#include <cstdint>
#include <vector>

class ContourPictureSource {
public:
    virtual ~ContourPictureSource() = default;

    // The record shown, seconds of its own time; no record: HasRecord false.
    virtual bool HasRecord() const = 0;
    virtual double RecordFirstTime() const = 0;
    virtual double RecordLastTime() const = 0;
    virtual bool HasChestLead() const = 0;

    // Loads [start, end] s every `unitsPerPixel` s; the samples loaded (0: none).
    virtual int LoadVisible(double start, double end, double unitsPerPixel) = 0;
    virtual const std::vector<double> &VisibleTimes() const = 0;
    virtual const std::vector<double> &VisibleChannel(int lead) const = 0;

    struct FragmentOutcome {
        bool built = false;     // a complex and its markers were made anew
        bool reportDue = false; // the report should be made now
    };
    // Analyses the fragment [start, end] s at the lead panels' resolution.
    virtual FragmentOutcome AnalyseFragment(double start, double end, double leadUnitsPerPixel) = 0;
    virtual const std::vector<double> &ComplexTimes() const = 0;
    virtual const std::vector<double> &ComplexChannel(int lead) const = 0;
    virtual double ComplexMax(int lead) const = 0; // mV
    virtual double ComplexMin(int lead) const = 0; // mV
    virtual int MarkerCount() const = 0;
    virtual MString MarkerName(int marker) const = 0;
    virtual double MarkerTime(int marker) const = 0; // s of the complex

    // The fragment strip's and the complex's heart-rate texts.
    virtual MString HeartRateText(bool showRR) const = 0;
    virtual MString ComplexText(bool showRR) const = 0;

    // Markers placed by hand keep their times through later analyses.
    virtual void DropMarker(int marker, double time) = 0;
    virtual void ResetMarkers() = 0;
    virtual uint32_t HandPlacedSet() const = 0;
    virtual void SetHandPlacedSet(uint32_t set) = 0;
    virtual void SetHandPlacedTime(int marker, double time) = 0;
    // The report follows at the next analysis.
    virtual void SetRefreshPending(bool pending) = 0;

    // A lead's short ("II") or long name, and any other text, in the interface language.
    virtual MString LeadName(int lead, bool longName) const = 0;
    virtual MString Translate(const MString &text) const = 0;
};
