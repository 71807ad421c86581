/*
 * Keeps the whole rule base in one MVarArray tree, root_. Integer keys 0 … n-1 hold the diagnosis
 * nodes, each with "Diag", "isDesease" and Params/<param>/min|max. Next to them sit "diag_cnt" and
 * "UserDbName". The stored count, not the number of nodes, decides which numbers are diagnoses,
 * and every reader skips numbers that have no node. Load replaces the tree, Overlay merges a user
 * file over it, and Save writes it. Evaluate reads each diagnosis in number order through the
 * static accessors.
 */
#include "contour/diagnose_matrix.h"

#include "contour/number_text.h"
#include "foundation/fileutils.h"

#include <algorithm>

namespace {
const MVariant kCountKey(u"diag_cnt");
const MVariant kNameKey(u"UserDbName");
const MVariant kDiagKey(u"Diag");
const MVariant kKindKey(u"isDesease");
const MVariant kParamsKey(u"Params");
const MVariant kMinKey(u"min");
const MVariant kMaxKey(u"max");

MVariant NumberKey(int32_t k) { return MVariant(k); }
} // namespace

bool CADiagnoseMatrix::Load(const MString &path, MString *why)
{
    // The matrix is emptied before loading so nothing of the earlier base mixes with the file. It
    // is emptied again after a failure so that partly read content is dropped.
    root_ = MVarArray();
    if (root_.LoadFromFile(path, why))
        return true;
    root_ = MVarArray();
    return false;
}

bool CADiagnoseMatrix::Overlay(const MString &path)
{
    if (!PathExists(path))
        return false;
    MVarArray user;
    if (!user.LoadFromFile(path))
        return false;
    for (int i = 0; i < user.ChildCount(); ++i) {
        const MVarArray *child = user.Child(i);
        // Child keys are copied as they are, so a user file holding diag_cnt also sets how many
        // diagnoses count.
        root_.Item(child->Key).CopyFrom(*child, false);
    }
    return true;
}

bool CADiagnoseMatrix::Save(const MString &path) const { return root_.SaveToFile(path); }

int32_t CADiagnoseMatrix::DiagnosisCount()
{
    // Example: keys 0, 2 and "UserDbName" with no count give n = 3. A stored count of -5 reads as
    // 0.
    const MVarArray *count = root_.Find(kCountKey);
    if (!count) {
        // A base that never stored the count: one past the highest diagnosis number, so a stored
        // name or other entries do not count as diagnoses.
        int32_t n = 0;
        for (int i = 0; i < root_.ChildCount(); ++i) {
            const MVariant &key = root_.Child(i)->Key;
            // Only integer keys count; the string keys diag_cnt and UserDbName never do.
            if (key.NumericKind() == vkInt) {
                const int32_t k = key.AsInt();
                if (k >= 0 && k < kMaxDiagnoses)
                    n = std::max(n, k + 1);
            }
        }
        // The derived count is stored, so later calls read it directly and a save writes it.
        SetCount(n);
        return n;
    }
    return std::clamp(count->Value.AsInt(), 0, kMaxDiagnoses);
}

void CADiagnoseMatrix::SetCount(int32_t n) { root_.Item(kCountKey).Value = MVariant(n); }

MVarArray *CADiagnoseMatrix::Diagnosis(int32_t k)
{
    const int index = root_.IndexOf(NumberKey(k), false);
    return index < 0 ? nullptr : root_.Child(index);
}

const MVarArray *CADiagnoseMatrix::Diagnosis(int32_t k) const { return root_.Find(NumberKey(k)); }

MVarArray &CADiagnoseMatrix::DiagnosisItem(int32_t k) { return root_.Item(NumberKey(k)); }

MVarArray *CADiagnoseMatrix::AddDiagnosis()
{
    const int32_t n = DiagnosisCount();
    if (n >= kMaxDiagnoses)
        return nullptr;
    MVarArray &node = DiagnosisItem(n);
    // When the returned node is root_ itself rather than a new child, nothing is written and the
    // count stays.
    if (&node == &root_)
        return nullptr;
    node.Item(kDiagKey).Value = MVariant(u"Новый диагноз");
    SetCount(n + 1);
    return &node;
}

bool CADiagnoseMatrix::DeleteDiagnosis(int32_t k)
{
    const int32_t n = DiagnosisCount();
    if (k < 0 || k >= n)
        return false;
    // Each later diagnosis moves one number down. For n = 4 and k = 1, node 2 goes to 1 and node 3
    // goes to 2; then node 3 is removed and the count becomes 3.
    for (int32_t i = k; i < n - 1; ++i) {
        const MVarArray *next = Diagnosis(i + 1);
        if (next) {
            DiagnosisItem(i).CopyFrom(*next, false);
        } else {
            // A number without a node stays without one after moving down.
            root_.RemoveAt(root_.IndexOf(NumberKey(i), false));
        }
    }
    // The count is lowered first, so even a false result leaves the matrix one diagnosis shorter.
    SetCount(n - 1);
    const int last = root_.IndexOf(NumberKey(n - 1), false);
    if (last < 0)
        return false;
    root_.RemoveAt(last);
    return true;
}

MString CADiagnoseMatrix::GetName() const
{
    const MVarArray *name = root_.Find(kNameKey);
    return name ? name->Value.AsString() : MString();
}

void CADiagnoseMatrix::SetName(const MString &name) { root_.Item(kNameKey).Value = MVariant(name); }

double CADiagnoseMatrix::Bound(const MVarArray &diagnosis, int param, bool upper)
{
    const MVarArray *params = diagnosis.Find(kParamsKey);
    // The parameter index is an integer key under Params. A missing Params node, parameter node or
    // min/max entry each reads as 0.
    const MVarArray *node = params ? params->Find(MVariant(static_cast<int32_t>(param))) : nullptr;
    const MVarArray *bound = node ? node->Find(upper ? kMaxKey : kMinKey) : nullptr;
    return bound ? bound->Value.AsReal() : 0.0;
}

void CADiagnoseMatrix::SetBound(MVarArray &diagnosis, int param, bool upper, double value)
{
    // Item creates each step of the chain Params → param → min/max as needed.
    diagnosis.Item(kParamsKey).Item(MVariant(static_cast<int32_t>(param))).Item(upper ? kMaxKey : kMinKey).Value =
        MVariant(value);
}

MString CADiagnoseMatrix::Text(const MVarArray &diagnosis)
{
    const MVarArray *text = diagnosis.Find(kDiagKey);
    return text ? text->Value.AsString() : MString();
}

bool CADiagnoseMatrix::IsDisease(const MVarArray &diagnosis)
{
    const MVarArray *kind = diagnosis.Find(kKindKey);
    // A diagnosis without a kind is an explanation.
    return kind && kind->Value.AsInt() != 0;
}

DiagnoseResult CADiagnoseMatrix::Evaluate(const ParameterVector &v)
{
    DiagnoseResult result;
    const int32_t n = DiagnosisCount();
    for (int32_t k = 0; k < n; ++k) {
        const MVarArray *node = Diagnosis(k);
        if (!node)
            continue;
        bool matched = false;
        for (int i = 0; i < kParamCount; ++i) {
            // Rules are matched at single precision, so a measured 0.45 equals a bound of 0.45.
            const float u = ToSingle(v[static_cast<size_t>(i)]);
            const float lo = ToSingle(Bound(*node, i, false));
            const float hi = ToSingle(Bound(*node, i, true));
            // A zero bound means no limit on that side, and a parameter with both bounds 0 is
            // skipped. A diagnosis whose bounds are all 0 leaves matched false and never applies.
            // Example: lo 0.3 and hi 0 match u = 0.45 but not u = 0.3, since the comparison is
            // strict.
            if (lo == 0 && hi == 0)
                continue;
            // A measured value of exactly 0 fails any parameter that has a bound.
            if (u == 0) {
                matched = false;
                break;
            }
            if (lo == 0)
                matched = u < hi;
            else if (hi == 0)
                matched = u > lo;
            else
                matched = lo < u && u < hi;
            if (!matched)
                break;
        }
        if (matched)
            (IsDisease(*node) ? result.diseases : result.explanations).push_back({k + 1, Text(*node)});
    }
    return result;
}
