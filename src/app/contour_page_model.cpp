/*
 * Puts together one contour page's analyser, averaged complex, rule base and controller and
 * answers the picture's questions over the record set with SetRecord. Every call that needs a
 * record returns 0, empty or a default outcome when none is set. Lead and marker numbers out of
 * range give an empty series, 0 or an empty name instead of reaching the analysis objects.
 * Fragment analysis and marker changes go through the controller, so its rates and hand-placed
 * markers stay in step with what the picture shows.
 */
#include "app/contour_page_model.h"

#include "contour/parameters.h"
#include "signal/leads.h"
#include "signal/recordsource.h"

#include <cmath>

// The analyser, complex and matrix are declared before the controller, so they are already
// constructed when the controller takes references to them.
ContourPageModel::ContourPageModel(const SignalHost *host) : controller(analyzer, complex, matrix), host_(host)
{
    controller.SetHost(host);
}

bool ContourPageModel::ValidLead(int lead)
{
    return lead >= 0 && lead < kLeadCount;
}

double ContourPageModel::RecordFirstTime() const
{
    return record_ ? record_->FirstTime() : 0;
}

double ContourPageModel::RecordLastTime() const
{
    return record_ ? record_->LastTime() : 0;
}

double ContourPageModel::RecordDuration() const
{
    if (!record_)
        return 0;
    const double d = record_->LastTime() - record_->FirstTime();
    // A record whose last time is not after its first, or whose difference is not finite, has a
    // duration of 0.
    return std::isfinite(d) && d > 0 ? d : 0;
}

bool ContourPageModel::FragmentOutsideRecord(double from, double to) const
{
    // Half a millisecond: the selection's ends are whole pixels of the strip.
    constexpr double kSlack = 0.0005;
    if (!record_ || !std::isfinite(from) || !std::isfinite(to))
        return true;
    // For a record from 0 to 10 s, a fragment starting at -0.0003 still counts as inside, while
    // one starting at -0.001 reaches outside.
    return from < record_->FirstTime() - kSlack || to > record_->LastTime() + kSlack;
}

int ContourPageModel::LoadVisible(double start, double end, double unitsPerPixel)
{
    return record_ ? controller.AnalyseVisible(*record_, start, end, unitsPerPixel) : 0;
}

const std::vector<double> &ContourPageModel::VisibleChannel(int lead) const
{
    // An invalid lead gets the member vector none_, which is never filled, so the returned
    // reference is always to an empty series.
    return ValidLead(lead) ? analyzer.Channel(lead) : none_;
}

ContourPictureSource::FragmentOutcome ContourPageModel::AnalyseFragment(double start, double end,
                                                                        double leadUnitsPerPixel)
{
    if (!record_)
        return {};
    // The controller's outcome is copied field by field into the picture's own outcome type.
    const ContourController::FragmentOutcome done = controller.AnalyseFragment(*record_, start, end, leadUnitsPerPixel);
    FragmentOutcome outcome;
    outcome.built = done.built;
    outcome.reportDue = done.reportDue;
    return outcome;
}

const std::vector<double> &ContourPageModel::ComplexChannel(int lead) const
{
    return ValidLead(lead) ? complex.WindowChannel(lead) : none_;
}

double ContourPageModel::ComplexMax(int lead) const
{
    return ValidLead(lead) ? complex.ChannelMax(lead) : 0;
}

double ContourPageModel::ComplexMin(int lead) const
{
    return ValidLead(lead) ? complex.ChannelMin(lead) : 0;
}

MString ContourPageModel::MarkerName(int marker) const
{
    // The global MarkerName is named explicitly; the unqualified name here would be this member
    // function.
    return ValidMarker(marker) ? MString(::MarkerName(marker)) : MString();
}

double ContourPageModel::MarkerTime(int marker) const
{
    return ValidMarker(marker) ? complex.MarkerTime(marker) : 0;
}

void ContourPageModel::DropMarker(int marker, double time)
{
    // Out-of-range markers are ignored here, before the controller shifts a bit for them.
    if (ValidMarker(marker))
        controller.DropMarker(marker, time);
}

void ContourPageModel::SetHandPlacedTime(int marker, double time)
{
    if (ValidMarker(marker))
        controller.SetHandPlacedTime(marker, time);
}

MString ContourPageModel::LeadName(int lead, bool longName) const
{
    // host_ is handed on to the lead-name functions, so the names follow the same translator as
    // the controller's texts.
    return longName ? LeadLongName(lead, host_) : LeadShortName(lead, host_);
}
