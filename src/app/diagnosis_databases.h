#pragma once
// The diagnosis rule base of a run, one for the window and every command: the delivered base of the
// interface language with the user's own over it, a .cdb file loaded in its place, saving that never
// leaves a half-written file behind, and the name the window's caption shows. A file that is not a
// rule base is refused with the reason and the base in force stays.

#include "contour/diagnose_matrix.h"
#include "foundation/mstring.h"

#include <cstdint>

class Application;
class SignalHost;

// Empty when `matrix` is a rule base; otherwise why not: a key that no rule base holds (the file is
// another program's), or no diagnosis with a text among its numbers.
MString RuleBaseProblem(CADiagnoseMatrix &matrix);

// Loads `path` into `out` only when it is a whole key tree that is a rule base; false with the
// reason otherwise, and `out` is left as it was.
bool ReadRuleBase(const MString &path, CADiagnoseMatrix &out, MString &why);

enum class DbSaveResult { Saved, NothingToSave, Failed };

class DiagnosisDatabases {
public:
    // Log lines go to `host` (translated there); none: nothing is said.
    explicit DiagnosisDatabases(SignalHost *host = nullptr) : host_(host) {}
    DiagnosisDatabases(const DiagnosisDatabases &) = delete;
    DiagnosisDatabases &operator=(const DiagnosisDatabases &) = delete;

    CADiagnoseMatrix &Matrix() { return matrix_; }

    // Start-up and every language change: the delivered base with the user's base over it. A missing
    // or damaged delivered base leaves no rules; a missing user base is normal; a damaged one is
    // skipped and the delivered base works on. Each problem is said once in the log, not again at
    // the next language change while it stays the same.
    void LoadDelivered(const MString &deliveredPath, const MString &userPath);
    // "Новая база": the delivered base alone, the user's edits and any loaded file dropped.
    bool LoadDeliveredOnly(MString &why);
    // A .cdb file in place of the rules in force; refused (false, with the reason) when it is not a
    // rule base, and the rules in force stay.
    bool Import(const MString &path, MString &why);

    // Writes a temporary file beside `path` and renames it over: a failed write leaves the file that
    // was there. Nothing is written while there is no diagnosis (an emptied base never overwrites one
    // on disk) or no path.
    DbSaveResult SaveTo(const MString &path, MString &why);
    // To the user's base of this language.
    DbSaveResult SaveUser(MString &why) { return SaveTo(userPath_, why); }

    // The name in the window's caption: the base's own name, else its file's name; empty with no rules.
    MString CaptionName();
    // The file the rules in force came from last (the delivered base, the user's, or a loaded one).
    const MString &SourcePath() const { return sourcePath_; }
    const MString &UserPath() const { return userPath_; }
    // Grows at each change of the rules in force (a load, an import, an edit said by MarkEdited), so
    // a page that shows diagnoses knows to evaluate again.
    uint64_t Revision() const { return revision_; }
    void MarkEdited() { ++revision_; }

private:
    void Say(const MString &text, const MString &detail);
    // Once per distinct problem text.
    void SayOnce(MString &lastSaid, const MString &text, const MString &detail);

    SignalHost *host_;
    CADiagnoseMatrix matrix_;
    MString deliveredPath_;
    MString userPath_;
    MString sourcePath_;
    MString deliveredProblem_;
    MString userProblem_;
    uint64_t revision_ = 0;
};

// What the window reads before loading the rules: the language files, the settings folder, the stored
// interface language (the window's choice when none is stored) and the data paths that follow it.
// `corvanta-cli` prepares the same way, so it finds the same bases as the window.
void PrepareLikeWindow(Application &app);
