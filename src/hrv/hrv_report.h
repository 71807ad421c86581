#pragma once
// The short list of indices and the full report that follow an HRV analysis. Values print with
// ten significant digits cut (not rounded) after two decimals; a missing index prints as 0.

#include "foundation/mstring.h"
#include "foundation/mvararray.h"

class SignalHost;

// The fixed texts go through the host's translator when there is one.
MString HrvShortReport(const MVarArray &results, const SignalHost *host = nullptr);

// `tooFew`: fewer than 100 intervals, or a stretch well short of the asked length; the report then
// opens with a warning naming `intervalCount`. `conclusion` is the assessment (or the animal text).
MString HrvFullReport(const MVarArray &results, int intervalCount, bool tooFew, const MString &conclusion,
                      const SignalHost *host = nullptr);

inline constexpr const char *kHrvAnimalText = "Режим неизвестного животного.";
