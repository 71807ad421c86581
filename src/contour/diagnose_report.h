#pragma once
// The contour-analysis report: placeholder words of the RTF template replaced by the matched
// diagnoses, the parameter captions, the measured values and the amplitudes at the markers, and the
// block of additional information printed after it.

#include "contour/diagnose_result.h"
#include "contour/parameters.h"
#include "foundation/mstring.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class SignalHost;

// Everything one report is made from; the analysis fills it, nothing here reaches for global state.
struct ReportInput {
    ContourState state;
    DiagnoseResult result;  // the rule base's answer for FormParameterVector(state)
    MString chestLabel;     // "V" [+ " : " + annotation], or empty
    bool hasChestLead = false;
    const SignalHost *host = nullptr; // translates the report's own texts; none keeps them Russian
};

// The word searched for and the RTF text that replaces it, in the order the substitutions are made.
struct ReportSubstitution {
    std::string word;
    std::string value;
};

std::vector<ReportSubstitution> ReportSubstitutions(const ReportInput &input);

// A placeholder is " " + word + "\" in the template's source; only its first occurrence is replaced,
// by " " + value + "\". Values are never searched again, so a diagnosis text that happens to contain
// a placeholder word cannot pull later values into itself.
std::string FillReportTemplate(const std::string &templateRtf, const std::vector<ReportSubstitution> &substitutions);

inline std::string FillReportTemplate(const std::string &templateRtf, const ReportInput &input)
{
    return FillReportTemplate(templateRtf, ReportSubstitutions(input));
}

// The template file's bytes as they are (the RTF is 8-bit text); false with the reason when it
// cannot be read or is larger than any template should be.
constexpr int64_t kMaxTemplateBytes = 4 * 1024 * 1024;
bool LoadReportTemplate(const MString &path, std::string &rtf, MString &error);

// The report's RTF from HelpFolder + "DiagnoseTpl.rtf": false (with the reason) when the help folder
// is not known or the template cannot be read, so the caller keeps the report it shows.
bool MakeReportRtf(const MString &helpFolder, const ReportInput &input, std::string &rtf, MString &error);

// One formatted piece of the additional block, appended in order to the shown report.
struct ReportRun {
    enum Alignment { Left, Center, Right };
    MString text;
    bool newLine = true;
    int size = 9;          // points
    uint32_t colour = 0;   // 0x00BBGGRR, black
    bool bold = false;
    Alignment alignment = Left;
};

struct ReportAdditionalInfo {
    MString patientName;
    MString recordDate;     // as the date field shows it
    int lowPassPreset = -1; // preset the recording was made with
    MString currentDateTime;
    MString notes;
    MString versionText;
    MString webAddress;
};

// "Ультра", "35 Гц", "75 Гц", "Стандарт", "Выключен" for presets 0-4, "Неизвестный ФНЧ" otherwise;
// translated through the host when there is one.
MString LowPassPresetName(int preset, const SignalHost *host = nullptr);

std::vector<ReportRun> ReportAdditionalRuns(const ReportAdditionalInfo &info, const SignalHost *host = nullptr);
