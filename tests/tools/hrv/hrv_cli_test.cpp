// The real corvanta-cli binary: hrv on simulated recordings and on R-R files written here, the
// rule base build, and bad input.
#include "foundation/json.h"
#include "foundation/mvararray.h"
#include "hrv/diagnose_manager.h"
#include "tests/foundation/test_files.h"
#include "tests/hrv/sim_recording.h"
#include "tests/tools/cli_runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Writes the bytes as they are, with no newline conversion.
void writeText(const std::string &path, const std::string &text)
{
    WriteWholeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// args is taken by value so --json can be appended. Failures are EXPECTs, so the caller goes on
// with whatever v holds.
JsonValue runJson(const TempDir &dir, std::vector<std::string> args)
{
    args.push_back("--json");
    const RunResult r = RunCli(dir, args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    JsonValue v;
    std::string error;
    EXPECT_TRUE(JsonParse(r.out, v, error)) << error;
    return v;
}

TEST(HrvCli, RegularMillisecondSeries)
{
    TempDir dir;
    // A leading '#' line, then 100 intervals of 800 ms.
    std::string text = "# exported\n";
    for (int i = 0; i < 100; ++i)
        text += "800\n";
    text += "50\n"; // an artefact the detector would never accept
    writeText(dir.File("rr.txt"), text);
    const JsonValue v = runJson(dir, {"hrv", "--rr", dir.File("rr.txt")});
    // 60000 / 800 = 75 beats per minute exactly.
    EXPECT_NEAR(v.Find("heart_rate")->AsReal(), 75.0, 1e-9);
    // The 50 ms value is dropped and counted once, leaving 100 intervals.
    EXPECT_EQ(v.Find("dropped")->AsInteger(), 1);
    EXPECT_EQ(v.Find("intervals")->Size(), 100u);
    // All the intervals are equal, so the mode is 800 and SDNN is 0.
    EXPECT_EQ(v.Find("results")->Find("Mo, мс")->AsInteger(), 800);
    EXPECT_EQ(v.Find("results")->Find("СКО(SDNN), мс")->AsInteger(), 0);
}

TEST(HrvCli, BeatTimesAndStretch)
{
    TempDir dir;
    std::string text;
    // Beat times 0, 0.8, … up to 160 s, 201 values.
    for (int i = 0; i <= 200; ++i)
        text += std::to_string(i * 0.8) + "\n";
    writeText(dir.File("beats.txt"), text);
    // --beat-times reads the values as times rather than intervals. --start 8 --length 8 keeps the
    // window from 8 to 16 s.
    const JsonValue v = runJson(dir, {"hrv", "--rr", dir.File("beats.txt"), "--beat-times", "--start", "8",
                                      "--length", "8"});
    // (16 − 8) / 0.8 + 1 = 11 beats.
    EXPECT_EQ(v.Find("intervals")->Size(), 11u); // beats ending at 8.0 .. 16.0 s
    // 22 results, the same count the recording test expects.
    EXPECT_EQ(v.Find("results")->Size(), 22u);
}

// The sinusoidal R-R test patterns, sampled at the beat times: amplitude^2 / 2 lands in the
// pattern's band, and the band power is the same over one, five and ten minutes.
TEST(HrvCli, SinusoidalPatternsKeepTheirBandPower)
{
    // Mean R-R and amplitude in seconds, frequency in Hz, and the band key expected to hold the
    // power.
    struct Pattern {
        const char *band;
        double mean, amplitude, frequency;
    } patterns[] = {{"HF, мс^2", 0.8, 0.035, 0.25}, {"LF, мс^2", 1.0, 0.070, 0.1}, {"VLF, мс^2", 3.0, 0.280, 1.0 / 30}};
    TempDir dir;
    for (const Pattern &p : patterns) {
        std::string text;
        // Samples the sine at each beat: the next time is the current one plus the interval just
        // made. This runs to 700 s, past the longest window of 600 s.
        for (double t = 0; t < 700;) {
            const double rr = p.mean + p.amplitude * std::sin(2 * std::numbers::pi * p.frequency * t);
            text += std::to_string(rr) + "\n";
            t += rr;
        }
        writeText(dir.File("pattern.txt"), text);
        // amplitude² / 2 in s², times 1e6 for ms². For HF: 0.035² / 2 = 0.0006125 s², which is
        // 612.5 ms².
        const double expected = p.amplitude * p.amplitude / 2 * 1e6;
        std::vector<double> powers;
        for (const char *length : {"60", "300", "600"}) {
            const JsonValue v = runJson(dir, {"hrv", "--rr", dir.File("pattern.txt"), "--length", length});
            powers.push_back(v.Find("results")->Find(p.band)->AsReal());
            // Each power must lie between 75 % and 105 % of the sine's power.
            EXPECT_GE(powers.back(), 0.75 * expected) << p.band << " over " << length;
            EXPECT_LE(powers.back(), 1.05 * expected) << p.band << " over " << length;
        }
        // The 5 and 10 minute powers must be within 5 % of the 1 minute one.
        EXPECT_NEAR(powers[1], powers[0], 0.05 * powers[0]) << p.band;
        EXPECT_NEAR(powers[2], powers[0], 0.05 * powers[0]) << p.band;
    }
}

TEST(HrvCli, FailuresSayWhy)
{
    TempDir dir;
    writeText(dir.File("bad.txt"), "0.8\nnoise\n");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char *message;
    } cases[] = {
        {{"hrv", "--rr", dir.File("bad.txt")}, 1, "line 2"},
        {{"hrv", "--rr", dir.File("missing.txt")}, 1, "cannot open"},
        {{"hrv"}, 2, "hrv --rr"},
        {{"hrv", "--rr", dir.File("bad.txt"), "--length", "-5"}, 2, "hrv --rr"},
        {{"hrv", dir.File("bad.txt")}, 1, "no header"},
        {{"hrv", dir.File("bad.txt"), "--beat-times"}, 2, "hrv FILE"},
        {{"hrv", "--rr", dir.File("bad.txt"), "--rules", dir.File("missing.ddb")}, 1, "cannot read the rules"},
        {{"hrv", "--build-rules", dir.File("bad.txt"), dir.File("out.ddb")}, 1, "line 1"},
    };
    for (const Case &c : cases) {
        const RunResult r = RunCli(dir, c.args);
        // Exit code 1 for a file or its content, with the line for parse errors; exit code 2 for
        // usage, with the usage text.
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// A full analysis of a recording as the HRV page runs it, with the delivered rule base.
TEST(HrvCli, RecordingWithEveryOutput)
{
    TempDir dir;
    SimRecordingPlan plan;
    // A 100 s recording, analysed from 5 to 95 s.
    plan.seconds = 100;
    plan.hrvSd = 0.04;
    ASSERT_TRUE(WriteSimRecording(dir.File("rec.cardio"), plan));
    const JsonValue v = runJson(dir, {"hrv", dir.File("rec.cardio"), "--start", "5", "--length", "90"});
    EXPECT_NEAR(v.Find("heart_rate")->AsReal(), 75, 3);
    const size_t intervals = v.Find("intervals")->Size();
    // 90 s at about 75 per minute gives about 112 intervals.
    EXPECT_GT(intervals, 90u);
    const JsonValue *results = v.Find("results");
    ASSERT_EQ(results->Size(), 22u);
    const char *names[] = {"<ЧСС(HR)>, уд/мин", "СКО(SDNN), мс", "ИН(SI), о.е.", "ИВВ=LF/HF", "ULF, %"};
    for (const char *name : names)
        EXPECT_NE(results->Find(name), nullptr) << name;
    EXPECT_FALSE(v.Find("conclusion")->AsString().empty());
    // With the delivered rules some rule holds: SI and the LF/HF ratio each fall in one of theirs.
    EXPECT_EQ(v.Find("conclusion")->AsString().find("Автоматическая"), std::string::npos);
    EXPECT_EQ(v.Find("conclusion")->AsString().front(), '{');
    EXPECT_EQ(v.Find("short_report")->AsString().rfind("SI = ", 0), 0u);
    // Over 100 intervals in the asked length: the report opens with the conclusion itself.
    ASSERT_GE(intervals, 100u);
    // The full report starts with the conclusion, then a blank line, then "Индекс".
    EXPECT_EQ(v.Find("full_report")->AsString().rfind(v.Find("conclusion")->AsString() + "\r\n\r\nИндекс", 0), 0u);
    // One point per interval in both plots.
    EXPECT_EQ(v.Find("rhythmogram")->Size(), intervals);
    EXPECT_EQ(v.Find("scattergram")->Size(), intervals);
    // (1.6 − 0.3) / 0.05 + 1 = 27 bars.
    EXPECT_EQ(v.Find("histogram")->Size(), 27u); // 0.3 .. 1.6 s in 50 ms steps
    EXPECT_GT(v.Find("density")->Size(), 400u);

    // --animal gives a fixed conclusion and a finer histogram.
    const JsonValue animal = runJson(dir, {"hrv", dir.File("rec.cardio"), "--animal"});
    EXPECT_EQ(animal.Find("conclusion")->AsString(), "Режим неизвестного животного.");
    const JsonValue *bars = animal.Find("histogram");
    ASSERT_GT(bars->Size(), 2u);
    // The first value of a bar is its position, so the first two bars must be 10 ms apart.
    EXPECT_NEAR(bars->Items()[1].Items()[0].AsReal() - bars->Items()[0].Items()[0].AsReal(), 0.01, 1e-6);
}

TEST(HrvCli, BuildsAndUsesARuleBase)
{
    TempDir dir;
    // An empty MIN or MAX leaves that side of the range open. The second rule is expected never to
    // hold.
    writeText(dir.File("rules.txt"), "# test rules\n"
                                     "rule: Ровный ритм\n"
                                     "des: Вариабельность отсутствует.\n"
                                     "when: СКО(SDNN), мс | | 5\n"
                                     "when: <ЧСС(HR)>, уд/мин | 70.5 | 80\n"
                                     "rule: Никогда\n"
                                     "des: Не должно сработать.\n"
                                     "when: Возраст, лет | 0 |\n");
    const RunResult built = RunCli(dir, {"hrv", "--build-rules", dir.File("rules.txt"), dir.File("rules.ddb")});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    MVarArray rules;
    ASSERT_TRUE(rules.LoadFromFile(MString::FromUtf8(dir.File("rules.ddb"))));
    // Two rules in the built container.
    EXPECT_EQ(rules.ChildCount(), 2);

    std::string text;
    for (int i = 0; i < 150; ++i)
        text += "800\n";
    writeText(dir.File("rr.txt"), text);
    // 150 intervals of 800 ms give SDNN 0 and a rate of 75, inside the first rule's bounds.
    const JsonValue v =
        runJson(dir, {"hrv", "--rr", dir.File("rr.txt"), "--rules", dir.File("rules.ddb"), "--length", "100"});
    // The rule's name in braces, a space, then its des text.
    EXPECT_EQ(v.Find("conclusion")->AsString(), "{Ровный ритм} Вариабельность отсутствует.");
    EXPECT_EQ(v.Find("full_report")->AsString().rfind("{Ровный ритм}", 0), 0u); // 150 intervals: 100 s asked: no warning

    // Each bad source is paired with the part of the message it must produce.
    const char *bad[][2] = {
        {"rule: A\ndes: x\nwhen: Пульс | 1 | 2\n", "unknown parameter"},
        {"rule: A\ndes: x\nwhen: Amo | 1\n", "PARAMETER | MIN | MAX"},
        {"rule: A\ndes: x\nwhen: Amo | one | 2\n", "not a number"},
        {"rule: A\ndes: x\n", "needs des: and when:"},
        {"when: Amo | 1 | 2\n", "before the first rule"},
    };
    for (const auto &b : bad) {
        writeText(dir.File("bad.rules"), b[0]);
        const RunResult r = RunCli(dir, {"hrv", "--build-rules", dir.File("bad.rules"), dir.File("bad.ddb")});
        EXPECT_EQ(r.exitCode, 1) << b[1];
        EXPECT_NE(r.err.find(b[1]), std::string::npos) << r.err;
    }
}

// The rule base delivered beside the program: present, readable, and every rule names a parameter
// the analysis writes.
TEST(HrvCli, DeliveredRuleBase)
{
    MVarArray rules;
    // CORVANTA_BIN_DIR comes from the build; the rule base lies under data/lang/ru/Mind beside the
    // binary.
    ASSERT_TRUE(rules.LoadFromFile(MString::FromUtf8(std::string(CORVANTA_BIN_DIR) + "/data/lang/ru/Mind/VHR.ddb")));
    EXPECT_GE(rules.ChildCount(), 8);
    for (int i = 0; i < rules.ChildCount(); ++i) {
        // Each rule must carry a Name, a Des and a non-empty Lim list.
        const MVarArray &rule = *rules.Child(i);
        EXPECT_FALSE(rule.Find(MVariant("Name"))->Value.AsString().IsEmpty());
        EXPECT_FALSE(rule.Find(MVariant("Des"))->Value.AsString().IsEmpty());
        EXPECT_GT(rule.Find(MVariant("Lim"))->ChildCount(), 0);
    }
}

// Each index the delivered rules judge falls, at every value, into exactly one of its rules: the
// bounds leave no gap and no overlap.
TEST(HrvCli, DeliveredRulesCoverEveryValueOnce)
{
    DiagnoseManager manager;
    ASSERT_TRUE(manager.LoadRules(MString::FromUtf8(std::string(CORVANTA_BIN_DIR) + "/data/lang/ru/Mind/VHR.ddb")));
    struct Case {
        const char *index;
        MVariant value;
        const char *rule; // null: no rule of this index holds
    } cases[] = {
        {"ИН(SI), о.е.", MVariant(0), "ИН ниже нормы"},
        {"ИН(SI), о.е.", MVariant(49), "ИН ниже нормы"},
        {"ИН(SI), о.е.", MVariant(50), "ИН в норме"},
        {"ИН(SI), о.е.", MVariant(150), "ИН в норме"},
        {"ИН(SI), о.е.", MVariant(151), "Напряжение регуляции"},
        {"ИН(SI), о.е.", MVariant(500), "Напряжение регуляции"},
        {"ИН(SI), о.е.", MVariant(501), "Перенапряжение регуляции"},
        {"Amo", MVariant(0.2999), "АМо снижена"},
        {"Amo", MVariant(0.3), nullptr},
        {"Amo", MVariant(0.5), nullptr},
        {"Amo", MVariant(0.5001), "АМо повышена"},
        {"ИВВ=LF/HF", MVariant(0.2), "Преобладание HF"},
        {"ИВВ=LF/HF", MVariant(1.5), "Баланс LF/HF"},
        {"ИВВ=LF/HF", MVariant(2.0), "Баланс LF/HF"},
        {"ИВВ=LF/HF", MVariant(2.0001), "Преобладание LF"},
        {"TP, мс^2", MVariant(1429), "TP снижена"},
        {"TP, мс^2", MVariant(1430), nullptr},
        {"TP, мс^2", MVariant(5502), nullptr},
        {"TP, мс^2", MVariant(5503), "TP повышена"},
    };
    // Each case gives the manager a single index value, so only rules on that index can hold.
    for (const Case &c : cases) {
        MVarArray results;
        // Item creates the nested entries, giving results[index]["Val"] = value.
        results.Item(MVariant(c.index)).Item(MVariant("Val")).Value = c.value;
        manager.TakeValues(results);
        const std::string conclusion = manager.Assess().ToUtf8();
        const std::string label = std::string(c.index) + " = " + c.value.AsString().ToUtf8();
        // Values between the rules, such as Amo from 0.3 to 0.5, give the no-diagnosis sentence.
        if (!c.rule) {
            EXPECT_EQ(conclusion, "Автоматическая диагностика результатов не дала.") << label;
            continue;
        }
        // The boundary pairs 49/50, 150/151, 500/501, 0.2999/0.3, 0.5/0.5001, 2.0/2.0001,
        // 1429/1430 and 5502/5503 pin down which side includes each bound.
        EXPECT_EQ(conclusion.rfind("{" + std::string(c.rule) + "} ", 0), 0u) << label << ": " << conclusion;
        // The conclusion must be a single line, with no "\r\n" in it.
        EXPECT_EQ(conclusion.find("\r\n"), std::string::npos) << label << ": " << conclusion;
    }
}

// A missing or damaged rule base leaves the analysis working with no conclusion.
TEST(HrvCli, MissingOrDamagedRuleBase)
{
    TempDir dir;
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += "0.8\n";
    writeText(dir.File("rr.txt"), text);
    // A rule base at lang/ru/Mind/VHR.ddb in dir that is not a readable container.
    std::filesystem::create_directories(dir.Path() / "lang/ru/Mind");
    writeText(dir.File("lang/ru/Mind/VHR.ddb"), "garbage that is no container");
    // Two data folders: one that does not exist, and dir with the damaged file. CORVANTA_DATA is
    // given with a trailing slash.
    for (const std::string &data : {dir.File("nothing"), dir.Path().string()}) {
        const RunResult r =
            RunCli(dir, {"hrv", "--rr", dir.File("rr.txt"), "--json"}, {"CORVANTA_DATA=" + data + "/"});
        ASSERT_EQ(r.exitCode, 0) << data;
        JsonValue v;
        std::string error;
        ASSERT_TRUE(JsonParse(r.out, v, error)) << error;
        EXPECT_EQ(v.Find("conclusion")->AsString(), "Автоматическая диагностика результатов не дала.");
        // All 22 results are still computed.
        EXPECT_EQ(v.Find("results")->Size(), 22u);
    }
}

} // namespace
