// The rule base and the report template the build delivers.
#include "contour/diagnose_matrix.h"
#include "contour/diagnose_report.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace {

const MString kDataDir = MString(CORVANTA_BIN_DIR "/data/lang/ru/");

// A vector of a healthy adult at rest; each case changes what it needs.
ParameterVector Normal()
{
    ParameterVector v{};
    v[piHeartRate] = 70;
    v[piHeartRateDev] = 0.06;
    v[piAxis] = 60;
    v[piRR] = 60.0 / 70;
    v[piQT] = 0.38;
    v[piQTc] = 0.38 / std::sqrt(60.0 / 70);
    v[piST] = 0.28;
    v[piPWave] = 0.1;
    v[piPQ] = 0.16;
    v[piPQSegment] = 0.06;
    v[piRPeakTime] = 0.04;
    v[piQRS] = 0.09;
    v[piSTSegment] = 0.1;
    v[piTWave] = 0.18;
    const double amplitudes[kMarkerCount] = {0.01, 0.15, 0.01, 0.01, -0.1, 1.2, -0.25, 0.02, 0.03, 0.35, 0.01};
    for (int k = 0; k < kMarkerCount; ++k)
        v[static_cast<size_t>(AmplitudeParam(k))] = amplitudes[k];
    return v;
}

std::string Texts(const std::vector<DiagnoseEntry> &entries)
{
    std::string out;
    for (const DiagnoseEntry &e : entries)
        out += e.text.ToUtf8() + "\n";
    return out;
}

TEST(DeliveredRuleBase, NamesTheExpectedDiagnoses)
{
    CADiagnoseMatrix m;
    ASSERT_TRUE(m.Load(kDataDir + MString(u"Mind/CAMind.data")));
    ASSERT_GT(m.DiagnosisCount(), 10);
    EXPECT_FALSE(m.GetName().IsEmpty());

    const struct {
        const char *what;
        int param;
        double value;
        const char *disease; // a piece of the one disease expected, or empty for none
    } cases[] = {
        {"normal", piHeartRate, 70, ""},
        {"normal at the upper rate", piHeartRate, 100, ""},
        {"normal at the lower rate", piHeartRate, 60, ""},
        {"tachycardia", piHeartRate, 120, "Тахикардия"},
        {"bradycardia", piHeartRate, 48, "Брадикардия"},
        {"irregular rhythm", piHeartRateDev, 0.25, "нерегулярность ритма"},
        {"left axis", piAxis, -45, "Отклонение ЭОС влево"},
        {"right axis", piAxis, 120, "Отклонение ЭОС вправо"},
        {"extreme axis", piAxis, -120, "Резкое отклонение ЭОС"},
        {"first-degree AV block", piPQ, 0.24, "блокада I степени"},
        {"short PQ", piPQ, 0.1, "Укорочение интервала PQ"},
        {"wide P", piPWave, 0.13, "Расширение зубца P"},
        {"wide QRS", piQRS, 0.14, "Расширение комплекса QRS"},
        {"QRS of 120 ms", piQRS, 0.12, "Расширение комплекса QRS"},
        {"long QTc", piQTc, 0.47, "Удлинение интервала QTc"},
        {"very long QTc", piQTc, 0.52, "Выраженное удлинение"},
        {"ST elevation", AmplitudeParam(mkJ), 0.15, "Подъём сегмента ST"},
        {"ST depression", AmplitudeParam(mkJ), -0.08, "Депрессия сегмента ST"},
        {"low voltage", AmplitudeParam(mkR), 0.4, "Низкий вольтаж"},
        {"flat T", AmplitudeParam(mkT), 0.05, "Уплощение или инверсия зубца T"},
    };
    for (const auto &c : cases) {
        ParameterVector v = Normal();
        v[static_cast<size_t>(c.param)] = c.value;
        const DiagnoseResult r = m.Evaluate(v);
        const std::string diseases = Texts(r.diseases);
        if (*c.disease == 0) {
            EXPECT_TRUE(r.diseases.empty()) << c.what << ":\n" << diseases;
        } else {
            EXPECT_EQ(r.diseases.size(), 1u) << c.what << ":\n" << diseases;
            EXPECT_NE(diseases.find(c.disease), std::string::npos) << c.what << ":\n" << diseases;
        }
    }
    const std::string normal = Texts(m.Evaluate(Normal()).explanations);
    EXPECT_NE(normal.find("ЧСС в пределах нормы"), std::string::npos) << normal;
    EXPECT_NE(normal.find("Нормальное положение ЭОС"), std::string::npos) << normal;

    // Without valid markers only the rate and the axis can speak.
    ParameterVector unmeasured{};
    unmeasured[piHeartRate] = 120;
    unmeasured[piAxis] = -45;
    unmeasured[piRR] = 0.5;
    const std::string rateOnly = Texts(m.Evaluate(unmeasured).diseases);
    EXPECT_EQ(rateOnly, "Тахикардия: ЧСС более 100 в минуту\nОтклонение ЭОС влево (от −30° до −90°)\n");
}

// The control word that ends at `space` (the placeholder's leading space is its delimiter).
bool ControlWordEndsAt(const std::string &rtf, size_t space)
{
    size_t i = space;
    while (i > 0 && (std::isdigit(static_cast<unsigned char>(rtf[i - 1])) || rtf[i - 1] == '-'))
        --i;
    const size_t digitsStart = i;
    while (i > 0 && std::isalpha(static_cast<unsigned char>(rtf[i - 1])))
        --i;
    return i > 0 && i < digitsStart && rtf[i - 1] == '\\' && (i < 2 || rtf[i - 2] != '\\');
}

TEST(DeliveredTemplate, UsesEveryPlaceholderOnceInAReplaceablePlace)
{
    std::string rtf;
    MString error;
    ASSERT_TRUE(LoadReportTemplate(kDataDir + MString(u"Help/DiagnoseTpl.rtf"), rtf, error)) << error.ToUtf8();
    ASSERT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    for (char c : rtf)
        ASSERT_TRUE(static_cast<unsigned char>(c) < 0x80) << "the template is not pure ASCII";

    ReportInput input;
    const auto subs = ReportSubstitutions(input);
    for (const ReportSubstitution &s : subs) {
        const std::string pattern = " " + s.word + "\\";
        const size_t at = rtf.find(pattern);
        ASSERT_NE(at, std::string::npos) << s.word << " is not in the template";
        EXPECT_EQ(rtf.find(pattern, at + 1), std::string::npos) << s.word << " appears twice";
        EXPECT_TRUE(ControlWordEndsAt(rtf, at)) << s.word << " does not follow a control word";
        const size_t after = at + pattern.size();
        ASSERT_LT(after, rtf.size());
        EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(rtf[after]))) << s.word << " is not followed by a control word";
    }

    // Filled, no placeholder word is left in a replaceable place.
    const std::string filled = FillReportTemplate(rtf, subs);
    for (const ReportSubstitution &s : subs)
        EXPECT_EQ(filled.find(" " + s.word + "\\"), std::string::npos) << s.word;

    std::string viaFolder;
    ASSERT_TRUE(MakeReportRtf(kDataDir + MString(u"Help/"), input, viaFolder, error));
    EXPECT_EQ(viaFolder, filled);
    EXPECT_FALSE(MakeReportRtf(MString(), input, viaFolder, error));
    EXPECT_FALSE(MakeReportRtf(kDataDir + MString(u"Absent/"), input, viaFolder, error));
    EXPECT_FALSE(error.IsEmpty());
}

} // namespace
