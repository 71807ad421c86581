#pragma once
// The QRS detector the settings choose for the cardiogram's heart-rate label and the contour
// page's complexes. The standard choice keeps what those always used: the HRV analysis's R peaks
// for the rate and the contour analyser's own complexes; the precise one takes both from the
// precise detector (at the record's own rate, averaged down to 500 Hz at most).

#include "signal/beatfinder.h"

class ContourAnalyzer;
class RecordSource;
class VarAnalyzer;

// The stored setting as a detector; anything but the precise one's number is the standard one.
QrsDetectorKind QrsDetectorFromSetting(int stored);

// Heart rate per minute of [from, from + length] of the record; 0 when none is found.
double HeartRateWith(QrsDetectorKind kind, VarAnalyzer &hrv, RecordSource &record, double from, double length);

// After analyzer.AnalyseRange over [from, to]: the precise detector's beats become its complexes.
void SelectComplexesWith(QrsDetectorKind kind, ContourAnalyzer &analyzer, RecordSource &record, double from,
                         double to);
