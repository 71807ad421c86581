/*
 * Tests ParseRuleSource, which turns a line-based text into a CADiagnoseMatrix. The text holds a
 * name line, diagnoses opened by "disease:" or "explanation:", and indented bound lines on
 * parameter keys. One test reads a valid source back through the matrix accessors. The other feeds
 * sources that must be refused and checks how each error message begins, including its line
 * number.
 */
#include "contour/diagnose_editor.h"
#include "contour/diagnose_matrix.h"
#include "contour/rule_source.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RuleSource, ReadsDiagnosesAndBounds)
{
    // The source mixes LF and CRLF line ends; a '#' inside a diagnosis text is kept as text, while
    // on a bound line it starts a comment.
    const char *source = "# comment\n"
                         "name: Тестовая база\n"
                         "\n"
                         "disease: Тахикардия: ЧСС > 100 # not a comment inside a text\n"
                         "    cap_hb > 100   # a comment\n"
                         "explanation: Ось\r\n"
                         "    -30 < cap_haxis < 90\r\n"
                         "    cap_J < -0.05\n";
    CADiagnoseMatrix m;
    std::string error;
    ASSERT_TRUE(ParseRuleSource(source, m, error)) << error;
    EXPECT_EQ(m.GetName().ToUtf8(), "Тестовая база");
    ASSERT_EQ(m.DiagnosisCount(), 2);
    const MVarArray &first = *m.Diagnosis(0);
    EXPECT_EQ(CADiagnoseMatrix::Text(first).ToUtf8(), "Тахикардия: ЧСС > 100 # not a comment inside a text");
    EXPECT_TRUE(CADiagnoseMatrix::IsDisease(first));
    // The one-sided "cap_hb > 100" sets only the lower bound, and the missing upper bound reads 0,
    // the same value the parser refuses as a bound.
    EXPECT_EQ(CADiagnoseMatrix::Bound(first, piHeartRate, false), 100);
    EXPECT_EQ(CADiagnoseMatrix::Bound(first, piHeartRate, true), 0);
    const MVarArray &second = *m.Diagnosis(1);
    EXPECT_FALSE(CADiagnoseMatrix::IsDisease(second));
    EXPECT_EQ(CADiagnoseMatrix::Bound(second, piAxis, false), -30);
    EXPECT_EQ(CADiagnoseMatrix::Bound(second, piAxis, true), 90);
    // "cap_J < -0.05" sets the upper bound of the J amplitude entry, which AmplitudeParam(mkJ)
    // locates.
    EXPECT_EQ(CADiagnoseMatrix::Bound(second, AmplitudeParam(mkJ), true), -0.05);
}

TEST(RuleSource, RefusesWhatWouldNotWork)
{
    // The text is one character past kDiagnosisTextLimit, so it reaches the length check.
    const std::string longText(kDiagnosisTextLimit + 1, 'x');
    const struct {
        const char *what;
        std::string source;
        const char *error;
    } cases[] = {
        {"bound first", "cap_hb > 1\n", "line 1: a bound before the first diagnosis"},
        {"unknown key", "disease: a\n cap_xx > 1\n", "line 2: unknown parameter 'cap_xx'"},
        {"zero bound", "disease: a\n cap_hb > 0\n", "line 2: 0 cannot be a bound"},
        {"zero in a pair", "disease: a\n -1 < cap_J < 0\n", "line 2: 0 cannot be a bound"},
        {"bound twice", "disease: a\n cap_hb > 1\n cap_hb > 2\n", "line 3: a bound of 'cap_hb' is given twice"},
        {"empty range", "disease: a\n 5 < cap_hb < 5\n", "line 2: the lower bound is not below"},
        {"range over two lines", "disease: a\n cap_hb > 5\n cap_hb < 4\n", "line 3: the bounds of 'cap_hb' leave no value"},
        {"no bound in the middle", "disease: a\nexplanation: b\n cap_hb > 1\n", "line 2: the diagnosis before has no bound"},
        {"no bound at the end", "disease: a\n cap_hb > 1\ndisease: b\n", "at the end: the diagnosis before has no bound"},
        {"empty text", "disease:   \n", "line 1: the text is empty"},
        {"text too long", "disease: " + longText + "\n cap_hb > 1\n", "line 1: the text is longer than 200"},
        {"comma decimal", "disease: a\n cap_QTc > 0,45\n", "line 2: expected"},
        {"not a number", "disease: a\n cap_hb > many\n", "line 2: expected"},
        {"reversed operator", "disease: a\n 100 < cap_hb\n", "line 2: expected"},
        {"nothing", "# only a comment\n", "the source holds no diagnosis"},
    };
    for (const auto &c : cases) {
        CADiagnoseMatrix m;
        std::string error;
        EXPECT_FALSE(ParseRuleSource(c.source, m, error)) << c.what;
        // rfind at position 0 checks that the error starts with the expected text, so a message
        // may carry more after it.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
    }
}

} // namespace
