// The delivered report template, filled, read back by our reader: the words and tables survive.
#include "contour/diagnose_report.h"
#include "rtf/rtfreader.h"

#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

// Builds a report input from fixed, recognisable values: a heart rate range, an axis of -45, the
// listed marker indices, every window channel at 0.25 with one sample at 1.5, two diagnoses and a
// chest lead label, so each can be found again in the text.
ReportInput SampleInput()
{
    ReportInput input;
    ContourState &s = input.state;
    s.heartRate = 120;
    s.minHeartRate = 118;
    s.maxHeartRate = 123;
    s.axis = -45;
    const int32_t idx[kMarkerCount] = {10, 20, 30, 40, 45, 50, 55, 60, 80, 100, 120};
    for (int k = 0; k < kMarkerCount; ++k) {
        s.markerIndex[static_cast<size_t>(k)] = idx[k];
        // Each marker time is its index times 0.004, so index 10 gives 0.04.
        s.markerTime[static_cast<size_t>(k)] = idx[k] * 0.004;
    }
    for (auto &channel : s.window)
        channel.assign(150, 0.25);
    s.window[wcIAt0][50] = 1.5;
    // Each diagnosis pairs a number with its text; the report is expected to print the text
    // followed by the number in brackets, as "(2)".
    input.result.diseases = {{2, MString(u"Тахикардия: ЧСС более 100 в минуту")}, {5, MString(u"Отклонение ЭОС влево")}};
    input.hasChestLead = true;
    input.chestLabel = MString(u"V : V4");
    return input;
}

TEST(ReportRoundTrip, FilledTemplateReadsBackWithItsWords)
{
    std::string rtf;
    MString error;
    // MakeReportRtf fills the template from the given help folder and puts the reason for any
    // failure into error.
    ASSERT_TRUE(MakeReportRtf(MString(CORVANTA_BIN_DIR "/data/lang/ru/Help/"), SampleInput(), rtf, error))
        << error.ToUtf8();
    QTextDocument doc;
    const RtfReadResult r = RtfReader::Read(QByteArray::fromStdString(rtf), doc);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    // The reader must accept the generated RTF without a message, not just succeed.
    EXPECT_TRUE(r.message.isEmpty()) << r.message.toStdString();

    const QString text = doc.toPlainText();
    const char *words[] = {"Результат контурного анализа ЭКГ",
                           "Тахикардия: ЧСС более 100 в минуту(2)",
                           "Отклонение ЭОС влево(5)",
                           "подробности не доступны",
                           "<ЧСС>, уд./минуту",
                           "Интервал RR, c",
                           "Зубец Р (Р1-Р0),с",
                           "Потенциал T1,мВ",
                           "метка грудного отведения: V : V4",
                           "I к 0°",
                           "-45",
                           "1.5",
                           "0.25"};
    for (const char *w : words)
        EXPECT_TRUE(text.contains(QString::fromUtf8(w))) << w << "\n" << text.toStdString();
    // No text beginning with cap_ may remain in the output.
    EXPECT_FALSE(text.contains("cap_")) << text.toStdString();
    // The two diseases stand on lines of their own.
    EXPECT_TRUE(text.contains(QString::fromUtf8("(2)\nОтклонение"))) << text.toStdString();

    std::vector<QTextTable *> tables;
    // Only direct children of the root frame are searched, so both tables must sit in the document
    // body, not nested in another frame.
    for (QTextFrame *frame : doc.rootFrame()->childFrames()) {
        if (auto *t = qobject_cast<QTextTable *>(frame))
            tables.push_back(t);
    }
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0]->rows(), 15);   // header + 14 measured values
    EXPECT_EQ(tables[0]->columns(), 2);
    EXPECT_EQ(tables[1]->rows(), 12);   // header + 11 markers
    EXPECT_EQ(tables[1]->columns(), 9); // label + 8 leads
}

} // namespace
