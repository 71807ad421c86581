#include "app/diagnosis_databases.h"

#include "app/app_paths.h"
#include "app/application.h"
#include "files/recent_files.h"
#include "foundation/fileutils.h"
#include "signal/signalhost.h"

namespace {

const MVariant kCountKey(u"diag_cnt");
const MVariant kNameKey(u"UserDbName");

} // namespace

MString RuleBaseProblem(CADiagnoseMatrix &matrix)
{
    const MVarArray &root = matrix.Root();
    if (root.ChildCount() == 0)
        return u"it holds no diagnosis";
    // Our bases hold only the count, the name and numbered diagnoses; any other key at the top (a
    // settings file, the HRV norms) means another program's or another part's file.
    for (int i = 0; i < root.ChildCount(); ++i) {
        const MVariant &key = root.Child(i)->Key;
        if (key.NumericKind() == vkInt)
            continue;
        if (key.Kind() == vkString && (key.AsString() == kCountKey.AsString() || key.AsString() == kNameKey.AsString()))
            continue;
        return MString(u"it is no diagnosis base: it holds the key \"") + key.AsString() + u"\"";
    }
    const int32_t n = matrix.DiagnosisCount();
    for (int32_t k = 0; k < n; ++k) {
        const MVarArray *d = matrix.Diagnosis(k);
        if (d && !CADiagnoseMatrix::Text(*d).Trim().IsEmpty())
            return MString();
    }
    return u"it holds no diagnosis";
}

bool ReadRuleBase(const MString &path, CADiagnoseMatrix &out, MString &why)
{
    CADiagnoseMatrix loaded;
    if (!loaded.Load(path, &why))
        return false;
    why = RuleBaseProblem(loaded);
    if (!why.IsEmpty())
        return false;
    out.Root() = std::move(loaded.Root());
    return true;
}

void DiagnosisDatabases::Say(const MString &text, const MString &detail)
{
    if (host_)
        host_->AddLogLine(host_->Translate(text) + detail);
}

void DiagnosisDatabases::SayOnce(MString &lastSaid, const MString &text, const MString &detail)
{
    const MString line = text + detail;
    if (line == lastSaid)
        return;
    lastSaid = line;
    Say(text, detail);
}

void DiagnosisDatabases::LoadDelivered(const MString &deliveredPath, const MString &userPath)
{
    deliveredPath_ = deliveredPath;
    userPath_ = userPath;
    ++revision_;
    MString why;
    if (!ReadRuleBase(deliveredPath, matrix_, why)) {
        matrix_.Clear();
        sourcePath_ = MString();
        // A delivered base that is not installed is the HRV norms' case too: no rules, nothing said
        // (a window without its data folder, as in the tests). A damaged one is said.
        if (PathExists(deliveredPath))
            SayOnce(deliveredProblem_, u"Не могу загрузить встроенную базу диагнозов ", deliveredPath + u": " + why);
    } else {
        deliveredProblem_ = MString();
        sourcePath_ = deliveredPath;
    }
    if (userPath.IsEmpty() || !PathExists(userPath)) {
        userProblem_ = MString();
        return;
    }
    // The user's base replaces whole top-level entries (count, name, diagnoses) of the delivered one.
    CADiagnoseMatrix user;
    if (!ReadRuleBase(userPath, user, why)) {
        SayOnce(userProblem_, u"База диагнозов пользователя не загружена, работает встроенная: ",
                userPath + u": " + why);
        return;
    }
    userProblem_ = MString();
    MVarArray &root = matrix_.Root();
    for (int i = 0; i < user.Root().ChildCount(); ++i) {
        const MVarArray *child = user.Root().Child(i);
        root.Item(child->Key).CopyFrom(*child, false);
    }
    sourcePath_ = userPath;
}

bool DiagnosisDatabases::LoadDeliveredOnly(MString &why)
{
    if (!ReadRuleBase(deliveredPath_, matrix_, why))
        return false;
    sourcePath_ = deliveredPath_;
    ++revision_;
    return true;
}

bool DiagnosisDatabases::Import(const MString &path, MString &why)
{
    if (!ReadRuleBase(path, matrix_, why))
        return false;
    sourcePath_ = path;
    ++revision_;
    return true;
}

DbSaveResult DiagnosisDatabases::SaveTo(const MString &path, MString &why)
{
    why = MString();
    if (path.IsEmpty() || matrix_.DiagnosisCount() < 1)
        return DbSaveResult::NothingToSave;
    // The key tree's file save writes beside the target and renames over it.
    if (!matrix_.Save(path)) {
        why = MString(u"cannot write ") + path;
        return DbSaveResult::Failed;
    }
    return DbSaveResult::Saved;
}

MString DiagnosisDatabases::CaptionName()
{
    if (matrix_.Root().ChildCount() == 0)
        return MString();
    const MString name = matrix_.GetName().Trim();
    return name.IsEmpty() ? ChangeExtension(FileNameOnly(sourcePath_), MString()) : name;
}

void PrepareLikeWindow(Application &app)
{
    app.Translator().ScanFolder(app.Locations().DataFolder + u"lang/");
    app.PrepareAppDataFolder();
    app.LoadSettings();
    const MString language = app.Settings().ReadTextSetting(SettingKey::LangName);
    if (language.IsEmpty())
        app.Translator().SelectBySystem(u"English");
    else
        app.Translator().SelectByName(language);
    app.RebuildDataPaths();
}
