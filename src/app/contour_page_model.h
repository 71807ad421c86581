#pragma once
// The analysis behind one contour page: the analyser, the averaged complex, the rule base and the
// controller over them, with the record shown, answering what the page's picture asks.

#include "app/contour_controller.h"
#include "contour/averaged_complex.h"
#include "contour/diagnose_matrix.h"
#include "graph/contour_picture_source.h"
#include "signal/contouranalyzer.h"

class RecordSource;
class SignalHost;

class ContourPageModel : public ContourPictureSource {
public:
    // `host` translates the texts and names; none keeps them in Russian.
    explicit ContourPageModel(const SignalHost *host = nullptr);
    ContourPageModel(const ContourPageModel &) = delete;
    ContourPageModel &operator=(const ContourPageModel &) = delete;

    void SetRecord(RecordSource *record) { record_ = record; }
    RecordSource *Record() const { return record_; }
    // The seconds of the record from its first time; 0 without a record.
    double RecordDuration() const;
    // Whether the fragment [from, to] s reaches outside the record (or there is none): the strip
    // lays a record shorter than itself out from its right edge, so a wide fragment starts before it.
    bool FragmentOutsideRecord(double from, double to) const;

    ContourAnalyzer analyzer;
    AveragedComplex complex;
    CADiagnoseMatrix matrix;
    ContourController controller;

    bool HasRecord() const override { return record_ != nullptr; }
    double RecordFirstTime() const override;
    double RecordLastTime() const override;
    bool HasChestLead() const override { return controller.HasChestLead(); }
    int LoadVisible(double start, double end, double unitsPerPixel) override;
    const std::vector<double> &VisibleTimes() const override { return analyzer.RangeTimes(); }
    const std::vector<double> &VisibleChannel(int lead) const override;
    FragmentOutcome AnalyseFragment(double start, double end, double leadUnitsPerPixel) override;
    const std::vector<double> &ComplexTimes() const override { return complex.WindowTimes(); }
    const std::vector<double> &ComplexChannel(int lead) const override;
    double ComplexMax(int lead) const override;
    double ComplexMin(int lead) const override;
    int MarkerCount() const override { return kMarkerCount; }
    MString MarkerName(int marker) const override;
    double MarkerTime(int marker) const override;
    MString HeartRateText(bool showRR) const override { return controller.HeartRateText(showRR); }
    MString ComplexText(bool showRR) const override { return controller.ComplexText(showRR); }
    void DropMarker(int marker, double time) override;
    void ResetMarkers() override { controller.ResetMarkers(); }
    uint32_t HandPlacedSet() const override { return controller.HandPlacedSet(); }
    void SetHandPlacedSet(uint32_t set) override { controller.SetHandPlacedSet(set); }
    void SetHandPlacedTime(int marker, double time) override;
    void SetRefreshPending(bool pending) override { controller.SetRefreshPending(pending); }
    MString LeadName(int lead, bool longName) const override;
    MString Translate(const MString &text) const override { return controller.Translate(text); }

private:
    static bool ValidLead(int lead);
    static bool ValidMarker(int marker) { return marker >= 0 && marker < kMarkerCount; }

    RecordSource *record_ = nullptr;
    const SignalHost *host_;
    std::vector<double> none_;
};
