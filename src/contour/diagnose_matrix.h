#pragma once
// CADiagnoseMatrix: the rule base of contour analysis, a key tree of numbered diagnoses, each with a
// text, a kind (explanation or disease) and optional strict bounds on the 25 parameters.

#include "contour/diagnose_result.h"
#include "contour/parameters.h"
#include "foundation/mvararray.h"

#include <cstdint>

class CADiagnoseMatrix {
public:
    // Upper limit of diagnoses; a stored count beyond it is taken as this.
    static constexpr int32_t kMaxDiagnoses = MVarArray::kMaxChildren;

    // Empties the matrix, then loads the file. A failed load leaves it empty.
    // `why` (when given) says why the file could not be read.
    bool Load(const MString &path, MString *why = nullptr);
    // Replaces the top-level children of the same key by the file's; false when there is no such
    // file or it cannot be read.
    bool Overlay(const MString &path);
    bool Save(const MString &path) const;
    // No diagnoses, no name, no count.
    void Clear() { root_ = MVarArray(); }

    // A new diagnosis numbered `diag_cnt`, with the text "Новый диагноз"; null when the matrix is full.
    MVarArray *AddDiagnosis();
    // Removes diagnosis k and renumbers the later ones; false when k is not a diagnosis number.
    bool DeleteDiagnosis(int32_t k);

    MString GetName() const;
    void SetName(const MString &name);

    // Diagnoses whose every bound holds (strictly, at single precision), in matrix order.
    DiagnoseResult Evaluate(const ParameterVector &v);

    // `diag_cnt`, created first when missing; kept within 0 ... kMaxDiagnoses.
    int32_t DiagnosisCount();
    // Diagnosis k when its node exists; never creates it.
    MVarArray *Diagnosis(int32_t k);
    const MVarArray *Diagnosis(int32_t k) const;
    // Diagnosis k, created when missing.
    MVarArray &DiagnosisItem(int32_t k);

    // Bound of parameter `param` of a diagnosis node; a missing bound reads 0.
    static double Bound(const MVarArray &diagnosis, int param, bool upper);
    static void SetBound(MVarArray &diagnosis, int param, bool upper, double value);
    static MString Text(const MVarArray &diagnosis);
    static bool IsDisease(const MVarArray &diagnosis);

    MVarArray &Root() { return root_; }
    const MVarArray &Root() const { return root_; }

private:
    void SetCount(int32_t n);

    MVarArray root_;
};
