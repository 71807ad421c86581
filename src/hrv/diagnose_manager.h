#pragma once
// Assessment of HRV results against a rule base: each rule names parameters with optional
// inclusive bounds and a conclusion text; the conclusion lists every rule whose bounds all hold.

#include "foundation/mstring.h"
#include "foundation/mvararray.h"

class SignalHost;

class DiagnoseManager {
public:
    DiagnoseManager() { Init(); }
    virtual ~DiagnoseManager() = default;

    // Rebuilds the catalogue of parameter names rules may refer to.
    virtual void Init();

    // False, with the rules unchanged, when the file is missing or unreadable; otherwise each
    // top-level rule of the file replaces or joins the rule of the same key.
    bool LoadRules(const MString &path);
    // Takes the "Val" of every catalogue parameter present in the result array.
    void TakeValues(const MVarArray &results);
    // The rules' own texts come from the language's rule base; the text for no match is translated
    // through the host when there is one.
    MString Assess(const SignalHost *host = nullptr) const;

    const MVarArray &Catalogue() const { return catalogue_; }
    const MVarArray &Rules() const { return rules_; }
    MVarArray &Rules() { return rules_; }
    const MVarArray &Values() const { return values_; }

private:
    bool RuleMatches(const MVarArray &rule) const;

    MVarArray catalogue_;
    MVarArray rules_;
    MVarArray values_;
};
