/*
 * Drives DiagnoseManager and the HRV report builders with rules and results built in memory. Tests
 * fill Rules() through AddRule, pass values through TakeValues and compare the text Assess
 * returns, where a match reads as the rule's name in braces before its description. The report
 * tests check HrvShortReport and HrvFullReport output by prefix, substring and suffix.
 */
#include "hrv/diagnose_manager.h"
#include "hrv/hrv_indices.h"
#include "hrv/hrv_report.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

namespace {

// What Assess returns when no rule matches.
const char *const kNoMatch = "Автоматическая диагностика результатов не дала.";

// The Lim entry is created even when param is null, giving a rule with no conditions; an empty min
// or max leaves that bound unset.
void AddRule(MVarArray &rules, const char *key, const char *name, const char *des, const char *param,
             const MVariant &min, const MVariant &max)
{
    MVarArray &rule = rules.Item(MVariant(key));
    rule.Item(MVariant("Name")).Value = MVariant(name);
    rule.Item(MVariant("Des")).Value = MVariant(des);
    MVarArray &lim = rule.Item(MVariant("Lim"));
    if (!param)
        return;
    MVarArray &condition = lim.Item(MVariant(param));
    if (!min.IsEmpty())
        condition.Item(MVariant("Min")).Value = min;
    if (!max.IsEmpty())
        condition.Item(MVariant("Max")).Value = max;
}

MVarArray Results(const char *name, const MVariant &value)
{
    MVarArray results;
    results.Item(MVariant(name)).Item(MVariant("Val")).Value = value;
    return results;
}

struct AssessCase {
    const char *what;
    const char *param;
    MVariant min, max;
    const char *resultName;
    MVariant value;
    bool matches;
};

TEST(DiagnoseManager, AssessSingleRule)
{
    // Bounds are inclusive and an integer compares with a real; a value under a name other than
    // the rule's parameter never satisfies it, and a rule with no conditions never matches.
    const AssessCase cases[] = {
        {"inclusive minimum", hrv::kHeartRate, MVariant(90), MVariant(), hrv::kHeartRate, MVariant(90.0), true},
        {"below minimum", hrv::kHeartRate, MVariant(90), MVariant(), hrv::kHeartRate, MVariant(89.99), false},
        {"inclusive maximum, int against real", hrv::kSdnn, MVariant(), MVariant(43.0), hrv::kSdnn, MVariant(43),
         true},
        {"above maximum", hrv::kSdnn, MVariant(10), MVariant(43), hrv::kSdnn, MVariant(44), false},
        {"empty text is no bound", hrv::kSdnn, MVariant(""), MVariant(""), hrv::kSdnn, MVariant(5), true},
        {"parameter without value", hrv::kSdnn, MVariant(0), MVariant(), hrv::kRmssd, MVariant(5), false},
        {"age never comes from HRV", "Возраст, лет", MVariant(0), MVariant(), hrv::kHeartRate, MVariant(40.0), false},
        {"power in ms2 is not in the catalogue", hrv::kHf, MVariant(0), MVariant(), hrv::kHf, MVariant(500), false},
        {"empty conditions never match", nullptr, MVariant(), MVariant(), hrv::kSdnn, MVariant(5), false},
    };
    for (const AssessCase &c : cases) {
        DiagnoseManager manager;
        AddRule(manager.Rules(), "r1", "Тахикардия", "Описание", c.param, c.min, c.max);
        manager.TakeValues(Results(c.resultName, c.value));
        EXPECT_EQ(manager.Assess().ToUtf8(), c.matches ? "{Тахикардия} Описание" : kNoMatch) << c.what;
    }
}

TEST(DiagnoseManager, TwoMatchesJoinedByCrLf)
{
    DiagnoseManager manager;
    AddRule(manager.Rules(), "a", "A", "first", hrv::kHeartRate, MVariant(50), MVariant(100));
    AddRule(manager.Rules(), "b", "B", "second", hrv::kHeartRate, MVariant(), MVariant(80));
    AddRule(manager.Rules(), "c", "C", "third", hrv::kHeartRate, MVariant(80), MVariant());
    // At 70, A (50 to 100) and B (up to 80) match but C (from 80) does not; matches keep rule
    // order, joined by CR LF.
    manager.TakeValues(Results(hrv::kHeartRate, MVariant(70.0)));
    EXPECT_EQ(manager.Assess().ToUtf8(), "{A} first\r\n{B} second");
    // Empty values replace the earlier ones, so nothing matches.
    manager.TakeValues(MVarArray());
    EXPECT_EQ(manager.Assess().ToUtf8(), kNoMatch);
}

TEST(DiagnoseManager, LoadRulesKeepsTheBaseOnFailure)
{
    TempDir dir;
    MVarArray file;
    AddRule(file, "a", "A", "from file", hrv::kHeartRate, MVariant(0), MVariant());
    ASSERT_TRUE(file.SaveToFile(MString(dir.File("VHR.ddb").c_str())));
    WriteWholeFile(dir.File("corrupt.ddb"), {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3});

    DiagnoseManager manager;
    AddRule(manager.Rules(), "a", "A", "built in", hrv::kHeartRate, MVariant(0), MVariant());
    AddRule(manager.Rules(), "b", "B", "kept", hrv::kHeartRate, MVariant(1000), MVariant());
    // A missing file and rejected bytes both fail and leave the two built-in rules as they were.
    EXPECT_FALSE(manager.LoadRules(MString(dir.File("missing.ddb").c_str())));
    EXPECT_FALSE(manager.LoadRules(MString(dir.File("corrupt.ddb").c_str())));
    EXPECT_EQ(manager.Rules().ChildCount(), 2);
    // The file's a replaces the built-in a, while b, absent from the file, stays; at 60 only a
    // matches, b needing 1000.
    EXPECT_TRUE(manager.LoadRules(MString(dir.File("VHR.ddb").c_str())));
    EXPECT_EQ(manager.Rules().ChildCount(), 2);
    manager.TakeValues(Results(hrv::kHeartRate, MVariant(60.0)));
    EXPECT_EQ(manager.Assess().ToUtf8(), "{A} from file");
}

TEST(HrvReport, NumbersAreCutAndMissingOnesAreZero)
{
    MVarArray results;
    results.Item(MVariant(hrv::kSi)).Item(MVariant("Val")).Value = MVariant(12.3456);
    results.Item(MVariant(hrv::kMo)).Item(MVariant("Val")).Value = MVariant(75);
    const std::string text = HrvShortReport(results).ToUtf8();
    // 12.3456 prints as 12.34, cut rather than rounded, and the absent Amo prints as 0; rfind at 0
    // tests a prefix.
    EXPECT_EQ(text.rfind("SI = 12.34 о.е.\r\nMo = 75 мс\r\nAmo = 0\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("\r\n *******************\r\nHF = 0 %"), std::string::npos);
    // The last 11 characters are CR LF and the final line.
    EXPECT_EQ(text.substr(text.size() - 11), "\r\nMxRMn = 0");
}

TEST(HrvReport, FullReportOpensWithTheShortageWarning)
{
    const MVarArray empty;
    // With 80 intervals and the flag set, the shortage warning naming 80 comes first, then the
    // given text, then the indices, blocks split by blank lines.
    const std::string few = HrvFullReport(empty, 80, true, MString(kHrvAnimalText)).ToUtf8();
    EXPECT_EQ(few.rfind("Для корректной диагностики требуется больше статистической информации! Собрано 80 "
                        "кардиоинтервалов.\r\n\r\nРежим неизвестного животного.\r\n\r\nИндекс напряжения(SI)=0 о.е.",
                        0),
              0u)
        << few;
    // With 300 and the flag clear, the given text comes first.
    const std::string enough = HrvFullReport(empty, 300, false, MString("X")).ToUtf8();
    EXPECT_EQ(enough.rfind("X\r\n\r\nИндекс", 0), 0u);
    EXPECT_NE(enough.find("\r\nСреднеквадратичное отклонение(SDNN)=0 мс"), std::string::npos);
}

} // namespace
