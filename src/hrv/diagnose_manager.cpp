/*
 * Checks HRV results against a rule base. Init fills catalogue_ with the parameter names rules may
 * use, LoadRules merges rules from a file into rules_, and TakeValues copies each catalogue
 * parameter's "Val" from a result array into values_. Assess then walks rules_ in order and joins
 * the name and description of each rule whose every condition holds on values_. TakeValues must
 * run first, or Assess judges whatever values_ held before.
 */
#include "hrv/diagnose_manager.h"

#include "foundation/fileutils.h"
#include "signal/signalhost.h"

namespace {

// Names a rule's conditions may refer to, in the order of catalogue_ and so of values_; the
// rule-source parser rejects any other name.
const char *const kCatalogue[] = {
    "Возраст, лет", "ИЖ, м/с", "ИО, (B4-B5)/(B2-B1)*100%", "ИДВ=(В3-В5)/(В2-В1)*100%", "ДПВ=В5-В1, c",
    "ИВВ=(В2-В1)/(В5-В1)*100%", "<ЧСС(HR)>, уд/мин", "СКО(SDNN), мс", "КВ(CV), %", "RMSSD, мс", "PNN50, %",
    "Amo", "Mo, мс", "MxDMn, мс", "MxRMn", "ИН(SI), о.е.", "ИВВ=LF/HF", "ИЦ(IC)=(VLF+LF)/HF", "TP, мс^2",
    "HF, %", "LF, %", "VLF, %", "ULF, %",
};

// A bound counts only when present and neither empty nor an empty string; otherwise that side of
// the range stays open.
const MVariant *Bound(const MVarArray &condition, const char *name)
{
    const MVarArray *node = condition.Find(MVariant(name));
    if (!node || node->Value.IsEmpty() || node->Value.AsString().IsEmpty())
        return nullptr;
    return &node->Value;
}

MString TextOf(const MVarArray &rule, const char *name)
{
    const MVarArray *node = rule.Find(MVariant(name));
    return node ? node->Value.AsString() : MString();
}

} // namespace

void DiagnoseManager::Init()
{
    catalogue_.Clear();
    for (const char *name : kCatalogue)
        catalogue_.Item(MVariant(name)).Value = MVariant(MString());
}

// Reads into a separate array so a failed read leaves rules_ as it was; rules whose keys the file
// lacks stay.
bool DiagnoseManager::LoadRules(const MString &path)
{
    if (!PathExists(path))
        return false;
    MVarArray loaded;
    if (!loaded.LoadFromFile(path))
        return false;
    for (int i = 0; i < loaded.ChildCount(); ++i) {
        const MVarArray *rule = loaded.Child(i);
        rules_.Item(rule->Key).CopyFrom(*rule, true);
    }
    return true;
}

// Clearing first means a parameter absent from this result fails every condition on it; an entry
// without "Val" is skipped the same way.
void DiagnoseManager::TakeValues(const MVarArray &results)
{
    values_.Clear();
    for (int i = 0; i < catalogue_.ChildCount(); ++i) {
        const MVariant &name = catalogue_.Child(i)->Key;
        const MVarArray *entry = results.Find(name);
        if (!entry)
            continue;
        if (const MVarArray *val = entry->Find(MVariant("Val")))
            values_.Item(name).Value = val->Value;
    }
}

// Both bounds are inclusive: with Min 150 and no Max, 200 and 150 pass, 120 fails, and a missing
// or empty value fails the whole rule. A rule without conditions never matches.
bool DiagnoseManager::RuleMatches(const MVarArray &rule) const
{
    const MVarArray *lim = rule.Find(MVariant("Lim"));
    if (!lim || lim->ChildCount() == 0)
        return false;
    for (int i = 0; i < lim->ChildCount(); ++i) {
        const MVarArray &condition = *lim->Child(i);
        const MVarArray *value = values_.Find(condition.Key);
        if (!value || value->Value.AsString().IsEmpty())
            return false;
        if (const MVariant *min = Bound(condition, "Min"); min && !value->Value.GreaterOrEqual(*min))
            return false;
        if (const MVariant *max = Bound(condition, "Max"); max && !value->Value.LessOrEqual(*max))
            return false;
    }
    return true;
}

MString DiagnoseManager::Assess(const SignalHost *host) const
{
    MString conclusion;
    bool any = false;
    for (int i = 0; i < rules_.ChildCount(); ++i) {
        const MVarArray &rule = *rules_.Child(i);
        if (!RuleMatches(rule))
            continue;
        // The line break goes before every conclusion but the first, so the text does not end with
        // one.
        if (any)
            conclusion += u"\r\n";
        conclusion += u"{" + TextOf(rule, "Name") + u"} " + TextOf(rule, "Des");
        any = true;
    }
    if (any)
        return conclusion;
    const MString none("Автоматическая диагностика результатов не дала.");
    return host ? host->Translate(none) : none;
}
