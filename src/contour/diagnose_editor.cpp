/*
 * Connects the rule-base editor page to a CADiagnoseMatrix, with no state of its own. The list,
 * the grid and the memo are filled from the matrix as texts, and edited texts are parsed and
 * written back into the same diagnosis node. Bound cells are meant to pass BoundTextValid before
 * CommitDiagnosis reads them. Saving and the base name are handled here too.
 */
#include "contour/diagnose_editor.h"

#include "contour/number_text.h"

#include <cmath>

std::vector<DiagnosisListItem> ListDiagnoses(CADiagnoseMatrix &matrix)
{
    std::vector<DiagnosisListItem> items;
    const int32_t n = matrix.DiagnosisCount();
    for (int32_t k = 0; k < n; ++k) {
        // Diagnosis(k) never creates a node, so listing adds nothing to the matrix. A number
        // without a node leaves a gap: with diag_cnt 3 and no node 1, the list reads "1. …" and
        // "3. …".
        if (const MVarArray *node = matrix.Diagnosis(k))
            items.push_back({k, MString(k + 1) + MString(u". ") + CADiagnoseMatrix::Text(*node)});
    }
    return items;
}

bool ShowDiagnosis(CADiagnoseMatrix &matrix, int32_t k, DiagnosisFields &fields)
{
    if (k < 0 || k >= matrix.DiagnosisCount())
        return false;
    fields = DiagnosisFields();
    const MVarArray empty;
    const MVarArray *node = matrix.Diagnosis(k);
    // A missing node is read through an empty array, so every bound shows as BoundText(0.0), the
    // text is empty and the kind is 0.
    const MVarArray &d = node ? *node : empty;
    for (int i = 0; i < kParamCount; ++i) {
        fields.minText[static_cast<size_t>(i)] = BoundText(CADiagnoseMatrix::Bound(d, i, false));
        fields.maxText[static_cast<size_t>(i)] = BoundText(CADiagnoseMatrix::Bound(d, i, true));
    }
    fields.text = CADiagnoseMatrix::Text(d);
    fields.kind = CADiagnoseMatrix::IsDisease(d) ? 1 : 0;
    return true;
}

bool CommitDiagnosis(CADiagnoseMatrix &matrix, int32_t k, const DiagnosisFields &fields)
{
    // The text is trimmed before the empty check, so text made only of blanks is refused. Longer
    // text is cut: 250 characters keep the first 200.
    MString text = fields.text.Trim();
    if (text.IsEmpty() || k < 0 || k >= matrix.DiagnosisCount())
        return false;
    if (text.Length() > kDiagnosisTextLimit)
        text = text.Mid(0, kDiagnosisTextLimit);
    // DiagnosisItem creates node k when it is missing, so committing to a number without a node
    // gives it one.
    MVarArray &d = matrix.DiagnosisItem(k);
    for (int i = 0; i < kParamCount; ++i) {
        CADiagnoseMatrix::SetBound(d, i, false, ParseBoundText(fields.minText[static_cast<size_t>(i)]));
        CADiagnoseMatrix::SetBound(d, i, true, ParseBoundText(fields.maxText[static_cast<size_t>(i)]));
    }
    d.Item(MVariant(u"Diag")).Value = MVariant(text);
    // Any nonzero kind is stored as 1, under the key IsDisease reads.
    d.Item(MVariant(u"isDesease")).Value = MVariant(fields.kind != 0 ? int32_t(1) : int32_t(0));
    return true;
}

MString DatabaseNameFromEdit(const MString &text)
{
    // Only the blank check trims; non-blank text is returned untrimmed.
    return text.Trim().IsEmpty() ? MString(kDatabaseNamePrompt) : text;
}

SaveOutcome SaveDiagnoses(CADiagnoseMatrix &matrix, const MString &path)
{
    // This check comes before Save, so no file is touched in the NothingToSave case.
    if (matrix.DiagnosisCount() < 1 || path.IsEmpty())
        return SaveOutcome::NothingToSave;
    return matrix.Save(path) ? SaveOutcome::Saved : SaveOutcome::Failed;
}

bool BoundTextValid(const MString &cell)
{
    const MString text = cell.Trim();
    // A value that reads as infinite or not a number is refused even though its text parses.
    return text.IsEmpty() || (text.IsRealText() && std::isfinite(text.ToReal()));
}
