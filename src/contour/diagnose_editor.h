#pragma once
// What the rule-base editor page does to the matrix: list the diagnoses, show one as grid texts and
// store edited texts back. The page maps these onto its list, grid, memo and kind buttons.

#include "contour/diagnose_matrix.h"

#include <array>
#include <vector>

constexpr int kDiagnosisTextLimit = 200; // characters, as the editor's memo allows

// What the name field shows while no name is entered; an unnamed base is stored under it.
constexpr const char16_t *kDatabaseNamePrompt = u"Введите имя базы диагнозов";
// The name to store for the name field's text: the prompt when the text is blank.
MString DatabaseNameFromEdit(const MString &text);

// Saving (to the user's base or an export file) writes nothing while the matrix has no diagnosis or
// there is no path, so an emptied matrix never overwrites a base on disk.
enum class SaveOutcome { Saved, NothingToSave, Failed };
SaveOutcome SaveDiagnoses(CADiagnoseMatrix &matrix, const MString &path);

struct DiagnosisListItem {
    int32_t number; // 0-based
    MString text;   // (number + 1) + ". " + the diagnosis text
};

// Every diagnosis 0 ... diag_cnt - 1 that has a node; numbers without one are left out.
std::vector<DiagnosisListItem> ListDiagnoses(CADiagnoseMatrix &matrix);

struct DiagnosisFields {
    MString text;
    int32_t kind = 0; // 0 explanation of the state, 1 disease
    std::array<MString, kParamCount> minText;
    std::array<MString, kParamCount> maxText;
};

// A grid cell the editor accepts as a bound: empty (not considered) or a number, "." or "," as the
// separator. Anything else is refused and left in the cell for correction.
bool BoundTextValid(const MString &cell);

// False for k outside 0 ... diag_cnt - 1. A number without a node shows as empty.
bool ShowDiagnosis(CADiagnoseMatrix &matrix, int32_t k, DiagnosisFields &fields);

// Stores the fields into diagnosis k; nothing is stored (false) when the trimmed text is empty or k
// is not a diagnosis number. Cells that do not read as numbers become 0 (bound not considered).
bool CommitDiagnosis(CADiagnoseMatrix &matrix, int32_t k, const DiagnosisFields &fields);
