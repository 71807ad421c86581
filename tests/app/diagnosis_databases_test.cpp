// The run's one diagnosis rule base over real files: the delivered base with the user's over it,
// files that are not rule bases refused with the base in force kept, and saving that survives a
// write failing halfway.
#include "app/diagnosis_databases.h"
#include "app/settings_store.h"
#include "contour/diagnose_editor.h"
#include "signal/signalhost.h"
#include "tests/files/edf_test_util.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace {

const std::string kDelivered = std::string(CORVANTA_BIN_DIR) + "/data/lang/ru/Mind/CAMind.data";
const std::string kHrvNorms = std::string(CORVANTA_BIN_DIR) + "/data/lang/ru/Mind/VHR.ddb";

struct LogHost : SignalHost {
    std::vector<std::string> lines;
    void AddLogLine(const MString &text) override { lines.push_back(text.ToUtf8()); }
};

// A small base of its own: one disease with a bound on the heart rate.
bool WriteOwnBase(const std::string &path, const char16_t *text, const char16_t *name = u"Моя база")
{
    CADiagnoseMatrix m;
    MVarArray *d = m.AddDiagnosis();
    d->Item(MVariant(u"Diag")).Value = MVariant(MString(text));
    d->Item(MVariant(u"isDesease")).Value = MVariant(int32_t(1));
    CADiagnoseMatrix::SetBound(*d, piHeartRate, false, 50);
    m.SetName(name);
    return m.Save(MString::FromUtf8(path));
}

std::vector<std::string> Texts(CADiagnoseMatrix &m)
{
    std::vector<std::string> texts;
    for (const DiagnosisListItem &item : ListDiagnoses(m))
        texts.push_back(item.text.ToUtf8());
    return texts;
}

TEST(DiagnosisDatabases, TheUsersBaseLiesOverTheDeliveredOneAndADamagedOneIsSaidOnce)
{
    if (!std::filesystem::exists(kDelivered))
        GTEST_SKIP() << "the delivered rule base is not built: " << kDelivered;
    TempDir dir;
    LogHost log;
    DiagnosisDatabases db(&log);
    const MString user = MString::FromUtf8(dir.File("CAMind(Русский).data"));

    db.LoadDelivered(MString::FromUtf8(kDelivered), user);
    const std::vector<std::string> delivered = Texts(db.Matrix());
    ASSERT_GT(delivered.size(), 5u);
    EXPECT_TRUE(log.lines.empty()) << "a missing user base is normal";
    EXPECT_FALSE(db.CaptionName().IsEmpty());

    // The user's one diagnosis and count replace the delivered ones; the name follows.
    ASSERT_TRUE(WriteOwnBase(user.ToUtf8(), u"Своё правило"));
    db.LoadDelivered(MString::FromUtf8(kDelivered), user);
    EXPECT_EQ(Texts(db.Matrix()), std::vector<std::string>{"1. Своё правило"});
    EXPECT_EQ(db.CaptionName().ToUtf8(), "Моя база");

    // Damaged: the delivered base works on, said once however often the language is applied.
    std::vector<uint8_t> bytes = ReadWholeFile(user.ToUtf8());
    bytes.resize(bytes.size() / 2);
    WriteWholeFile(user.ToUtf8(), bytes);
    for (int i = 0; i < 3; ++i) {
        db.LoadDelivered(MString::FromUtf8(kDelivered), user);
        EXPECT_EQ(Texts(db.Matrix()), delivered);
    }
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(user.ToUtf8()), std::string::npos) << log.lines[0];

    // A damaged delivered base leaves no rules and no name, said once too.
    db.LoadDelivered(user, MString());
    EXPECT_EQ(db.Matrix().DiagnosisCount(), 0);
    EXPECT_TRUE(db.CaptionName().IsEmpty());
    db.LoadDelivered(user, MString());
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST(DiagnosisDatabases, AFileThatIsNoRuleBaseIsRefusedAndTheBaseInForceStays)
{
    TempDir dir;
    const std::string good = dir.File("good.cdb");
    ASSERT_TRUE(WriteOwnBase(good, u"Правило"));
    const std::vector<uint8_t> goodBytes = ReadWholeFile(good);

    // Files of other kinds, each as a user might pick it.
    WriteWholeFile(dir.File("empty.cdb"), {});
    WriteWholeFile(dir.File("truncated.cdb"), std::vector<uint8_t>(goodBytes.begin(), goodBytes.end() - 7));
    WriteWholeFile(dir.File("record.cdb"), RawEdfHeader{}.Bytes());
    SettingsStore settings;
    settings.WriteTextSetting(SettingKey::LangName, u"Русский");
    ASSERT_TRUE(settings.SaveSettings(MString::FromUtf8(dir.File("settings.cdb"))));
    CADiagnoseMatrix noDiagnosis;
    noDiagnosis.SetName(u"Пустая");
    ASSERT_TRUE(noDiagnosis.Save(MString::FromUtf8(dir.File("nodiagnosis.cdb"))));
    const bool haveNorms = std::filesystem::exists(kHrvNorms);
    if (haveNorms)
        std::filesystem::copy_file(kHrvNorms, dir.File("norms.cdb"));

    DiagnosisDatabases db;
    MString why;
    ASSERT_TRUE(db.Import(MString::FromUtf8(good), why)) << why.ToUtf8();
    const uint64_t revision = db.Revision();
    for (const char *name : {"empty.cdb", "truncated.cdb", "record.cdb", "settings.cdb", "nodiagnosis.cdb",
                             "missing.cdb", "norms.cdb"}) {
        if (std::string(name) == "norms.cdb" && !haveNorms)
            continue;
        why = MString();
        EXPECT_FALSE(db.Import(MString::FromUtf8(dir.File(name)), why)) << name;
        EXPECT_FALSE(why.IsEmpty()) << name;
        EXPECT_EQ(Texts(db.Matrix()), std::vector<std::string>{"1. Правило"}) << name;
        EXPECT_EQ(db.SourcePath().ToUtf8(), good) << name;
    }
    EXPECT_EQ(db.Revision(), revision);
}

// The file-size limit makes the write fail after its first bytes, as a full disk or a crash would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST(DiagnosisDatabases, AWriteFailingHalfwayLeavesThePreviousFileWhole)
{
    TempDir dir;
    const std::string source = dir.File("source.cdb"), target = dir.File("target.cdb");
    ASSERT_TRUE(WriteOwnBase(target, u"Старое"));
    const std::vector<uint8_t> before = ReadWholeFile(target);

    DiagnosisDatabases db;
    ASSERT_TRUE(WriteOwnBase(source, u"Новое правило с длинным текстом, которое не поместится в предел"));
    MString why;
    ASSERT_TRUE(db.Import(MString::FromUtf8(source), why));
    {
        FileSizeLimit limit(16);
        EXPECT_EQ(db.SaveTo(MString::FromUtf8(target), why), DbSaveResult::Failed);
    }
    EXPECT_FALSE(why.IsEmpty());
    EXPECT_EQ(ReadWholeFile(target), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2) << "no temporary file left";

    // Without the limit the same save replaces the file.
    EXPECT_EQ(db.SaveTo(MString::FromUtf8(target), why), DbSaveResult::Saved);
    DiagnosisDatabases again;
    ASSERT_TRUE(again.Import(MString::FromUtf8(target), why));
    EXPECT_EQ(Texts(again.Matrix()).front().rfind("1. Новое правило", 0), 0u);

    // An emptied base writes nothing over a file.
    ASSERT_TRUE(db.Matrix().DeleteDiagnosis(0));
    const std::vector<uint8_t> saved = ReadWholeFile(target);
    EXPECT_EQ(db.SaveTo(MString::FromUtf8(target), why), DbSaveResult::NothingToSave);
    EXPECT_EQ(ReadWholeFile(target), saved);
}

} // namespace
