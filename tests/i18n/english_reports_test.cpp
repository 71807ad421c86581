// The analyses run in English, as the program runs them once the English language file is chosen:
// the data folder the language names, its rule bases and report template, and every text of the HRV
// reports, the contour page and the contour report through the translator. Nothing Russian may be
// left; and the English rule bases carry exactly the Russian bounds.
#include "app/app_text_host.h"
#include "app/application.h"
#include "app/contour_controller.h"
#include "contour/diagnose_matrix.h"
#include "contour/diagnose_report.h"
#include "foundation/mstream.h"
#include "hrv/hrv_indices.h"
#include "hrv/var_analyzer.h"
#include "signal/bufproxy.h"
#include "signal/contouranalyzer.h"
#include "signal/filebuffer.h"
#include "tests/app/simulated_recording.h"
#include "tests/foundation/test_files.h"
#include "tests/i18n/english_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(CORVANTA_BIN_DIR) / "data";

// Russian letters in RTF: written as \uN escapes by the report, so the bytes alone would not show them.
bool RtfHasCyrillic(const std::string &rtf)
{
    if (HasCyrillic(rtf))
        return true;
    for (size_t at = rtf.find("\\u"); at != std::string::npos; at = rtf.find("\\u", at + 2)) {
        int code = 0;
        const char *first = rtf.data() + at + 2;
        if (std::from_chars(first, rtf.data() + rtf.size(), code).ec != std::errc())
            continue; // a control word such as \ul
        code &= 0xFFFF;
        if (code >= 0x0400 && code <= 0x04FF)
            return true;
    }
    return false;
}

// An application with the delivered data, in one language.
class Language : public testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kData / "lang" / "english.lng") || !fs::exists(kData / "lang" / "en" / "Mind" / "VHR.ddb"))
            GTEST_SKIP() << "the English data are not built in " << kData;
        ApplicationOptions options;
        options.ExecutablePath = MString::FromUtf8((fs::path(CORVANTA_BIN_DIR) / "corvanta").string());
        const std::string appData = dir_.File("appdata");
        const std::string data = kData.string() + "/";
        options.Env = [appData, data](const char *name) -> std::optional<std::string> {
            if (std::string(name) == "CORVANTA_APPDATA")
                return appData;
            if (std::string(name) == "CORVANTA_DATA")
                return data;
            return std::nullopt;
        };
        app_ = std::make_unique<Application>(std::move(options));
        ASSERT_GE(app_->Translator().ScanFolder(MString::FromUtf8((kData / "lang").string() + "/")), 2);
        Select(u"English");
    }

    void Select(const char16_t *language)
    {
        ASSERT_TRUE(app_->Translator().SelectByName(MString(language)));
        app_->RebuildDataPaths();
    }

    const AppState &State() { return app_->State(); }

    TempDir dir_;
    std::unique_ptr<Application> app_;
};

// The English folder is the language's own; the Russian one stays where it was.
TEST_F(Language, EachLanguageReadsItsOwnFolder)
{
    EXPECT_NE(State().HelpFolder.ToUtf8().find("/lang/en/Help/"), std::string::npos) << State().HelpFolder.ToUtf8();
    EXPECT_NE(State().HrvNormsPath.ToUtf8().find("/lang/en/Mind/VHR.ddb"), std::string::npos);
    Select(u"Русский");
    EXPECT_NE(State().DefaultMindDbPath.ToUtf8().find("/lang/ru/Mind/CAMind.data"), std::string::npos);
}

class EnglishHrv : public Language, public testing::WithParamInterface<bool> {};

// Human and animal, over a stretch too short for a sound assessment so the warning is written too.
TEST_P(EnglishHrv, ReportsAndIndexTextsHaveNoRussianLeft)
{
    const bool human = GetParam();
    const std::string path = dir_.File("hrv.cardio");
    vitrelsim::EcgOptions ecg;
    ecg.heartRate = 72;
    ecg.hrvSd = 0.04;
    ASSERT_TRUE(WriteSimulatedCardio(path, ecg, 70));
    FileBuffer record;
    ASSERT_TRUE(record.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, MString::FromUtf8(path), false));

    AppTextHost host(*app_);
    VarAnalyzer analyzer;
    analyzer.SetHost(&host);
    analyzer.SetHuman(human);
    analyzer.SetAnalysisLength(60);
    ASSERT_TRUE(analyzer.Diagnose().LoadRules(State().HrvNormsPath));
    ASSERT_GT(analyzer.Analyze(record, 0, 60, true), 0);
    ASSERT_GT(analyzer.Core().Results().ChildCount(), 10);

    const std::string full = analyzer.FullReport().ToUtf8();
    const std::string brief = analyzer.ShortReport().ToUtf8();
    EXPECT_FALSE(HasCyrillic(full)) << Shown(full);
    EXPECT_FALSE(HasCyrillic(brief)) << Shown(brief);
    EXPECT_EQ(full.rfind("A sound assessment needs more data! Collected ", 0), 0u) << Shown(full);
    EXPECT_NE(full.find("Stress index (SI)="), std::string::npos) << Shown(full);
    EXPECT_NE(brief.find(" beats/min"), std::string::npos) << Shown(brief);
    if (human) {
        EXPECT_EQ(analyzer.Conclusion().ToUtf8().rfind("{", 0), 0u)
            << "an English norm holds: " << Shown(analyzer.Conclusion().ToUtf8());
    } else {
        EXPECT_EQ(analyzer.Conclusion().ToUtf8(), "Unknown animal mode.");
    }

    const MVarArray &results = analyzer.Core().Results();
    for (int i = 0; i < results.ChildCount(); ++i) {
        for (const char *field : {"Lim", "Des"}) {
            const MVarArray *text = results.Child(i)->Find(MVariant(field));
            ASSERT_NE(text, nullptr) << results.Child(i)->Key.AsString().ToUtf8();
            EXPECT_FALSE(HasCyrillic(text->Value.AsString()))
                << results.Child(i)->Key.AsString().ToUtf8() << " " << field << ": " << text->Value.AsString().ToUtf8();
        }
    }

    // The norm with a decimal comma takes the English decimal point.
    if (const MVarArray *mxrmn = results.Find(MVariant(hrv::kMxRMn))) {
        EXPECT_EQ(mxrmn->Find(MVariant("Lim"))->Value.AsString().ToUtf8(), "1.3–1.7");
    }

    // A second report of the same results keeps the English texts (it does not translate twice).
    analyzer.Report(analyzer.Core().IntervalCount(), false);
    EXPECT_EQ(analyzer.FullReport().ToUtf8().rfind(analyzer.Conclusion().ToUtf8(), 0), 0u);
    EXPECT_FALSE(HasCyrillic(analyzer.FullReport()));
}

INSTANTIATE_TEST_SUITE_P(Patients, EnglishHrv, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Human" : "Animal"; });

TEST_F(Language, HrvAssessmentWithoutAMatchIsEnglish)
{
    AppTextHost host(*app_);
    DiagnoseManager empty;
    EXPECT_EQ(empty.Assess(&host).ToUtf8(), "The automatic assessment gave no result.");
    EXPECT_EQ(empty.Assess().ToUtf8(), "Автоматическая диагностика результатов не дала.");
}

// The contour page on a recording, with and without the chest electrode.
class EnglishContour : public Language, public testing::WithParamInterface<bool> {};

TEST_P(EnglishContour, PageTextsAndReportHaveNoRussianLeft)
{
    const bool chest = GetParam();
    const std::string path = dir_.File("contour.cardio");
    vitrelsim::EcgOptions ecg;
    ecg.heartRate = 70;
    ecg.hrvSd = 0;
    ASSERT_TRUE(WriteSimulatedCardio(path, ecg, 20, nullptr, chest));
    FileBuffer record;
    ASSERT_TRUE(record.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, MString::FromUtf8(path), false));

    AppTextHost host(*app_);
    ContourAnalyzer analyzer;
    AveragedComplex complex;
    CADiagnoseMatrix matrix;
    ASSERT_TRUE(matrix.Load(State().DefaultMindDbPath));
    ContourController controller(analyzer, complex, matrix);
    controller.SetHost(&host);
    controller.SetHasChestLead(chest);
    controller.AnalyseVisible(record, 2, 12, 0.01);
    ASSERT_TRUE(controller.AnalyseFragment(record, 4, 12, 0.008).built);

    for (const MString &text : {controller.HeartRateText(true), controller.ComplexText(true)}) {
        EXPECT_FALSE(HasCyrillic(text)) << text.ToUtf8();
        EXPECT_EQ(text.ToUtf8().rfind("HR: ", 0), 0u) << text.ToUtf8();
        EXPECT_NE(text.ToUtf8().find(" beats/min (min:"), std::string::npos) << text.ToUtf8();
    }
    EXPECT_NE(controller.ComplexText(false).ToUtf8().find("; axis: "), std::string::npos);

    std::string rtf;
    MString error;
    ASSERT_TRUE(controller.MakeReport(State().HelpFolder, chest ? MString(u"V : C4") : MString(), rtf, error))
        << error.ToUtf8();
    EXPECT_FALSE(RtfHasCyrillic(rtf)) << rtf;
    for (const char *piece : {"Conclusion:", "<HR>, beats/min", chest ? "chest lead mark: V : C4" : "there are no data"})
        EXPECT_NE(rtf.find(piece), std::string::npos) << piece;
    // Every placeholder was filled.
    for (const char *word : {" diagnosis\\", " description\\", " cap_hb\\", " vcap_hb\\", " Fcap_T1\\", " V_desc\\"})
        EXPECT_EQ(rtf.find(word), std::string::npos) << word;
}

INSTANTIATE_TEST_SUITE_P(ChestLead, EnglishContour, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "With" : "Without"; });

// The fixed texts of a report that the analysis of a recording does not reach: markers not valid,
// nothing matched, and the block printed after the report for every low-pass preset.
TEST_F(Language, ReportFixedTextsAreEnglish)
{
    AppTextHost host(*app_);
    ReportInput input; // no complex: the markers are not valid
    input.host = &host;
    const std::vector<ReportSubstitution> subs = ReportSubstitutions(input);
    for (const ReportSubstitution &s : subs)
        EXPECT_FALSE(RtfHasCyrillic(s.value)) << s.word << ": " << s.value;
    EXPECT_EQ(subs.front().value.rfind("The ECG shape is too complex", 0), 0u) << subs.front().value;

    ReportAdditionalInfo info;
    info.patientName = u"Smith";
    for (int preset = -1; preset <= 5; ++preset) {
        info.lowPassPreset = preset;
        for (const ReportRun &run : ReportAdditionalRuns(info, &host))
            EXPECT_FALSE(HasCyrillic(run.text)) << preset << ": " << run.text.ToUtf8();
    }
}

// The English rule bases take their bounds from the Russian sources: the same diagnoses and norms,
// the same kinds and the same thresholds, with English texts.
TEST_F(Language, EnglishRuleBasesHoldTheRussianBounds)
{
    const MString english = State().MindFolder;
    Select(u"Русский");
    const MString russian = State().MindFolder;

    CADiagnoseMatrix en, ru;
    ASSERT_TRUE(en.Load(english + u"CAMind.data"));
    ASSERT_TRUE(ru.Load(russian + u"CAMind.data"));
    ASSERT_EQ(en.DiagnosisCount(), ru.DiagnosisCount());
    EXPECT_FALSE(HasCyrillic(en.GetName())) << en.GetName().ToUtf8();
    for (int32_t k = 0; k < ru.DiagnosisCount(); ++k) {
        const MVarArray *e = en.Diagnosis(k), *r = ru.Diagnosis(k);
        ASSERT_TRUE(e && r) << k;
        EXPECT_EQ(CADiagnoseMatrix::IsDisease(*e), CADiagnoseMatrix::IsDisease(*r)) << k;
        for (int p = 0; p < kParamCount; ++p)
            for (const bool upper : {false, true})
                EXPECT_EQ(CADiagnoseMatrix::Bound(*e, p, upper), CADiagnoseMatrix::Bound(*r, p, upper))
                    << "diagnosis " << k << " parameter " << p;
        EXPECT_FALSE(HasCyrillic(CADiagnoseMatrix::Text(*e))) << CADiagnoseMatrix::Text(*e).ToUtf8();
    }

    MVarArray enNorms, ruNorms;
    ASSERT_TRUE(enNorms.LoadFromFile(english + u"VHR.ddb"));
    ASSERT_TRUE(ruNorms.LoadFromFile(russian + u"VHR.ddb"));
    ASSERT_EQ(enNorms.ChildCount(), ruNorms.ChildCount());
    const auto bytes = [](const MVarArray *node) {
        MStream stream;
        EXPECT_TRUE(node && node->Write(stream));
        return std::string(reinterpret_cast<const char *>(stream.Data()), static_cast<size_t>(stream.GetSize()));
    };
    for (int i = 0; i < ruNorms.ChildCount(); ++i) {
        const MVarArray &e = *enNorms.Child(i), &r = *ruNorms.Child(i);
        EXPECT_EQ(e.Key.AsString(), r.Key.AsString());
        EXPECT_EQ(bytes(e.Find(MVariant("Lim"))), bytes(r.Find(MVariant("Lim")))) << "norm " << i;
        for (const char *field : {"Name", "Des"}) {
            const MVarArray *text = e.Find(MVariant(field));
            ASSERT_NE(text, nullptr);
            EXPECT_FALSE(HasCyrillic(text->Value.AsString())) << text->Value.AsString().ToUtf8();
        }
    }
}

} // namespace
