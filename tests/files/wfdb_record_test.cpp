// PhysioNet records: headers with every field checked, the three sample formats read back from
// files made here, damaged records refused with the reason, and the reference records read to
// the values the WFDB tools print.
#include "files/wfdb_annotations.h"
#include "files/wfdb_record.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// Converts an MString to UTF-8 so gtest can print it in failure messages and search it with
// std::string::find.
std::string Text(const MString &s) { return s.ToUtf8(); }

// Writes the text byte for byte: binary mode keeps the "\r\n" endings of the LUDB-style header
// exactly as given.
void WriteText(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// One header text and the outcome it must have; the name goes into SCOPED_TRACE so a failure says
// which case broke.
struct HeaderCase {
    const char *name;
    const char *text;
    const char *why; // empty: accepted
};

// Accepted cases cover a 212 header, a CRLF header with a comment line and gain(baseline)/units
// fields, and a minimal header where only the format is given; each refused case lists a fragment
// of the expected message.
const HeaderCase kHeaderCases[] = {
    {"mitdb", "100 2 360 650000\n100.dat 212 200 11 1024 995 -22131 0 MLII\n100.dat 212 200 11 1024 1011 20052 0 V5\n", ""},
    {"ludb", "1 12 500 5000\r\n# comment\r\n1.dat 16 1716(6)/mV 0 0 -120 -32198 0 i\r\n"
             "1.dat 16 1206(2)/mV 0 0 25 12402 0 ii\r\n1.dat 16 1229(-5)/mV 0 0 145 -20936 0 iii\r\n"
             "1.dat 16 1 0 0 0 0 0 avr\r\n1.dat 16 1 0 0 0 0 0 avl\r\n1.dat 16 1 0 0 0 0 0 avf\r\n"
             "1.dat 16 1 0 0 0 0 0 v1\r\n1.dat 16 1 0 0 0 0 0 v2\r\n1.dat 16 1 0 0 0 0 0 v3\r\n"
             "1.dat 16 1 0 0 0 0 0 v4\r\n1.dat 16 1 0 0 0 0 0 v5\r\n1.dat 16 1 0 0 0 0 0 v6\r\n", ""},
    {"defaults", "r 1\nr.dat 80\n", ""},
    {"offset and units", "r 1 128/1(0) 10 12:00:00 01/02/2003\nr.dat 16+512 1000/uV 16 0 0 0 0 ECG lead II\n", ""},
    {"no record line", "# only a comment\n", "no record line"},
    {"signal count text", "r two\n", "is not a count"},
    {"no signals", "r 0\n", "has no signals"},
    {"too many signals", "r 100000\n", "more than the 256"},
    {"zero rate", "r 1 0\nr.dat 16\n", "not a rate"},
    {"rate text", "r 1 fast\nr.dat 16\n", "not a rate"},
    {"negative samples", "r 1 250 -5\nr.dat 16\n", "not a count"},
    {"missing signal line", "r 2 250\nr.dat 16\n", "announces 2 signals but describes 1"},
    {"format 311", "r 1\nr.dat 311\n", "format 311 is not supported"},
    {"folder in file name", "r 1\n../etc/r.dat 16\n", "not a plain file name"},
    {"standard input", "r 1\n- 16\n", "not a plain file name"},
    {"segments", "r/3 1 250\n", "several segments"},
    {"samples per frame", "r 1\nr.dat 16x4\n", "several samples per frame"},
    {"skew", "r 1\nr.dat 16:3\n", "skew"},
    {"gain text", "r 1\nr.dat 16 lots\n", "gain 'lots' is not a number"},
    {"baseline text", "r 1\nr.dat 16 200(x)\n", "baseline"},
    {"two formats one file", "r 2\nr.dat 16\nr.dat 212\n", "shares the file"},
};

TEST(WfdbHeader, AcceptsWhatRecordsWriteAndNamesWhatIsWrong)
{
    for (const HeaderCase &c : kHeaderCases) {
        SCOPED_TRACE(c.name);
        WfdbHeader header;
        MString why;
        const bool ok = header.Parse(c.text, why);
        // An empty why string is detected by its first character being the terminator.
        if (*c.why == 0) {
            EXPECT_TRUE(ok) << Text(why);
        } else {
            EXPECT_FALSE(ok);
            // Only a fragment is matched, so the rest of the message's wording can change without
            // breaking the test.
            EXPECT_NE(Text(why).find(c.why), std::string::npos) << Text(why);
        }
    }
}

TEST(WfdbHeader, FieldsAndDefaults)
{
    WfdbHeader header;
    MString why;
    // The second signal line gives only a file and a format, so every later field of signal b must
    // come from the defaults.
    ASSERT_TRUE(header.Parse("r 2 128/1(0) 10 12:00:01.5 01/02/2003\nr.dat 16+512 1000/uV 16 7 0 0 0 ECG lead II\n"
                             "r.dat 16\n",
                             why))
        << Text(why);
    EXPECT_EQ(header.Frequency, 128);
    EXPECT_EQ(header.SampleCount, 10);
    const WfdbSignalSpec &a = header.Signals[0];
    // "16+512" is format 16 with the data starting 512 bytes into the file.
    EXPECT_EQ(a.ByteOffset, 512);
    EXPECT_EQ(a.Gain, 1000);
    EXPECT_EQ(a.Baseline, 7); // the ADC zero when no baseline is written
    EXPECT_EQ(a.MillivoltsPerUnit(), 0.001);
    // The description is the rest of the line, spaces included.
    EXPECT_EQ(a.Description, "ECG lead II");
    // The lookup ignores case: "ecg LEAD ii" finds "ECG lead II" at index 0.
    EXPECT_EQ(header.FindSignal("ecg LEAD ii"), 0);
    const WfdbSignalSpec &b = header.Signals[1];
    // Gain, units and checksum were not written for signal b, so these are defaults: 200 units per
    // mV and no checksum to check.
    EXPECT_EQ(b.Gain, 200);
    EXPECT_EQ(b.Units, "mV");
    EXPECT_FALSE(b.HasChecksum);
    // 2003-02-01 12:00:01 civil time.
    EXPECT_EQ(header.StartTime(), 1044100801);
}

// Samples written in each format and read back, with two files and an odd 212 count.
TEST(WfdbRecord, ReadsEachFormatBack)
{
    TempDir dir;
    // ±2047 are the largest magnitudes a 12-bit format 212 sample holds.
    const std::vector<int> a = {0, 1, -1, 2047, -2047, 1000, -1000};
    // 300 and -300 do not fit format 80, so they are written and expected clamped to ±127.
    const std::vector<int> b = {5, -5, 100, -100, 300, -300, 7};
    // Format 212 with three signals in one file: 21 samples, an odd count, so the last takes two bytes.
    std::vector<int> stream;
    // Interleaves the three signals frame by frame, a, b, -a, as a format 212 file stores them: 7
    // frames × 3 = 21 samples.
    for (size_t i = 0; i < a.size(); ++i)
        for (int v : {a[i], b[i], -a[i]})
            stream.push_back(v);
    std::vector<uint8_t> bytes212;
    // Packs each pair of 12-bit samples into three bytes: low byte of the first, then the first's
    // high nibble below the second's high nibble, then the second's low byte; -1 becomes 0xFFF,
    // giving 0xFF and a low nibble 0xF.
    for (size_t i = 0; i < stream.size(); i += 2) {
        const int s0 = stream[i] & 0xFFF;
        // The last, unpaired sample pairs with 0 for the middle byte, and its third byte is left
        // out below, so 21 samples take 10 × 3 + 2 = 32 bytes.
        const int s1 = i + 1 < stream.size() ? stream[i + 1] & 0xFFF : 0;
        bytes212.push_back(static_cast<uint8_t>(s0 & 0xFF));
        bytes212.push_back(static_cast<uint8_t>((s0 >> 8) | (s1 >> 8) << 4));
        if (i + 1 < stream.size())
            bytes212.push_back(static_cast<uint8_t>(s1 & 0xFF));
    }
    WriteWholeFile(dir.File("r.dat"), bytes212);
    std::vector<uint8_t> bytes16, bytes80;
    for (int v : b) {
        // Format 16 is little-endian two's complement: -300 × 40 = -12000 is written as its low
        // then high byte.
        bytes16.push_back(static_cast<uint8_t>(v * 40 & 0xFF));
        bytes16.push_back(static_cast<uint8_t>((v * 40 >> 8) & 0xFF));
        // Format 80 stores value + 128 in one byte.
        bytes80.push_back(static_cast<uint8_t>(std::clamp(v, -127, 127) + 128));
    }
    WriteWholeFile(dir.File("r16.dat"), bytes16);
    WriteWholeFile(dir.File("r80.dat"), bytes80);
    // The checksum fields are the sums of each signal's samples: 0 for a and -a, 7 for b, 7 × 40 =
    // 280 for the format 16 signal and 7 for the clamped format 80 signal; "200(10)" gives signal
    // 0 a baseline of 10.
    WriteText(dir.File("r.hea"), "r 5 250 7\nr.dat 212 200(10) 12 0 0 0 0 II\nr.dat 212 200 12 0 0 7 0 III\n"
                                 "r.dat 212 200 12 0 0 0 0 x\nr16.dat 16 4000/uV 16 0 0 280 0 V\nr80.dat 80 2 8 0 0 7 0 aux\n");

    WfdbRecord record;
    MString why;
    // The record is opened by its name without ".hea".
    ASSERT_TRUE(record.Open(MString::FromUtf8(dir.File("r")), why)) << Text(why);
    // Every checksum in the header matches, so no warning is expected.
    EXPECT_TRUE(record.Warning.IsEmpty()) << Text(record.Warning);
    ASSERT_EQ(record.SignalCount(), 5);
    ASSERT_EQ(record.Frames(), 7);
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(record.Samples[0][i], a[i]);
        EXPECT_EQ(record.Samples[1][i], b[i]);
        EXPECT_EQ(record.Samples[2][i], -a[i]);
        EXPECT_EQ(record.Samples[3][i], b[i] * 40);
        EXPECT_EQ(record.Samples[4][i], std::clamp(b[i], -127, 127));
        // Millivolts are (sample - baseline) / gain: for a = 1000 that is (1000 - 10) / 200 =
        // 4.95.
        EXPECT_DOUBLE_EQ(record.Millivolts(0, static_cast<int64_t>(i)), (a[i] - 10) / 200.0);
        // 4000 ADC units per microvolt: b * 40 units are b / 100 uV.
        EXPECT_NEAR(record.Millivolts(3, static_cast<int64_t>(i)), b[i] / 100.0 * 1e-3, 1e-15);
    }
    EXPECT_FALSE(record.IsInvalid(0, 0));
}

TEST(WfdbRecord, WarnsOrRefusesDamagedRecords)
{
    TempDir dir;
    // Three little-endian 16-bit samples, 1, 2 and 3, whose sum 6 is the right checksum.
    WriteWholeFile(dir.File("r.dat"), {1, 0, 2, 0, 3, 0});
    struct Case {
        const char *name;
        const char *header;
        bool opens;
        const char *message;
    } cases[] = {
        {"whole, checksum right", "r 1 250 3\nr.dat 16 200 16 0 0 6 0 II\n", true, ""},
        {"checksum wrong", "r 1 250 3\nr.dat 16 200 16 0 0 7 0 II\n", true, "checksum"},
        {"shorter than announced", "r 1 250 1000\nr.dat 16\n", true, "hold 3 of the 1000"},
        {"missing signal file", "r 1\nnone.dat 16\n", false, "missing"},
        {"signal file is a folder", "r 1\nsub 16\n", false, "not a regular file"},
    };
    // Made before the loop so the "signal file is a folder" case finds a directory named sub.
    std::filesystem::create_directory(dir.File("sub"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same header, so cases do not depend on one another.
        WriteText(dir.File("r.hea"), c.header);
        WfdbRecord record;
        MString why;
        // Here the path is given with ".hea", unlike the record name used earlier.
        ASSERT_EQ(record.Open(MString::FromUtf8(dir.File("r.hea")), why), c.opens) << Text(why);
        // An opened record reports through Warning, a refused one through why.
        const std::string said = Text(c.opens ? record.Warning : why);
        if (*c.message == 0)
            EXPECT_TRUE(said.empty()) << said;
        else
            EXPECT_NE(said.find(c.message), std::string::npos) << said;
    }
    WfdbRecord record;
    MString why;
    // A folder path and a path ending in a slash are both refused.
    EXPECT_FALSE(record.Open(MString::FromUtf8(dir.File("sub")), why));
    EXPECT_FALSE(record.Open(MString::FromUtf8(dir.Path().string() + "/"), why));
}

// Words of an annotation file, little-endian.
std::vector<uint8_t> Words(std::initializer_list<unsigned> words)
{
    std::vector<uint8_t> bytes;
    for (unsigned w : words) {
        bytes.push_back(static_cast<uint8_t>(w & 0xFF));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    return bytes;
}

// Puts the code in the top six bits and the time step in the low ten: Word(1, 10) is 0x040A.
unsigned Word(int code, int step) { return static_cast<unsigned>(code << 10 | step); }

TEST(WfdbAnnotations, ModifiersAndSkips)
{
    // N at 10; SKIP of 100000 then V at +5; AUX "(N" (odd, padded); CHN 2 then NUM -3; end.
    std::vector<uint8_t> bytes = Words({Word(1, 10), Word(59, 0), 0x0001, 0x86A0, Word(5, 5), Word(63, 3)});
    // Word(63, 3) announced three bytes of text; an odd length is followed by one pad byte so the
    // next word starts on an even offset.
    for (char c : std::string("(AF\0", 4))
        bytes.push_back(static_cast<uint8_t>(c));
    // NUM's 1021 is -3 in ten-bit two's complement (1024 - 3); Word(0, 0) ends the file, so the
    // Word(1, 1) after it must be ignored.
    const std::vector<uint8_t> tail = Words({Word(62, 2), Word(60, 1021), Word(1, 7), Word(0, 0), Word(1, 1)});
    bytes.insert(bytes.end(), tail.begin(), tail.end());

    std::vector<WfdbAnnotation> out;
    MString why;
    ASSERT_TRUE(ParseWfdbAnnotations(bytes.data(), bytes.size(), out, why)) << Text(why);
    ASSERT_EQ(out.size(), 3u); // nothing after the end word
    EXPECT_EQ(out[0].Sample, 10);
    // The SKIP words 0x0001, 0x86A0 form the 32-bit value 0x000186A0 = 100000, high word first,
    // added to the running time before V's step of 5.
    EXPECT_EQ(out[1].Sample, 10 + 100000 + 5);
    EXPECT_EQ(out[1].Code, 5);
    // AUX, CHN and NUM follow the V annotation, so they attach to it.
    EXPECT_EQ(out[1].Aux, "(AF");
    EXPECT_EQ(out[1].Channel, 2);
    EXPECT_EQ(out[1].Number, -3);
    EXPECT_EQ(out[2].Sample, 100015 + 7);
    EXPECT_EQ(out[2].Channel, 2); // carried on
    EXPECT_STREQ(WfdbCodeMnemonic(out[1].Code), "V");
    EXPECT_TRUE(IsWfdbBeatCode(1));
    EXPECT_FALSE(IsWfdbBeatCode(24)); // a P wave is not a beat

    struct Bad {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *why;
    } bad[] = {
        {"cut SKIP", Words({Word(1, 1), Word(59, 0), 0}), "SKIP without"},
        {"SKIP backwards", Words({Word(59, 0), 0xFFFF, 0xFF00, Word(1, 1)}), "before the record's start"},
        {"modifier first", Words({Word(62, 1)}), "modifier before"},
        {"AUX past the end", Words({Word(1, 1), Word(63, 40), 0}), "longer than the file"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        // out is reused from the earlier parse; only the refusal and its message are checked.
        EXPECT_FALSE(ParseWfdbAnnotations(b.bytes.data(), b.bytes.size(), out, why));
        EXPECT_NE(Text(why).find(b.why), std::string::npos) << Text(why);
    }
}

// Detectors' files begin with a note at 0 (the time resolution in its text), a SKIP of -1 and a
// not-QRS annotation 1 later: the running time is below the start only between two annotations.
TEST(WfdbAnnotations, SkipMayGoBelowTheStartBetweenAnnotations)
{
    // The SKIP of 0xFFFF, 0xFFFF is -1, so the code 0 annotation with step 1 lands back at 0;
    // 0x2323 is the two-byte AUX text.
    std::vector<uint8_t> bytes = Words({Word(22, 0), Word(63, 2), 0x2323, Word(59, 0), 0xFFFF, 0xFFFF, Word(0, 1),
                                        Word(1, 48), Word(0, 0)});
    std::vector<WfdbAnnotation> out;
    MString why;
    ASSERT_TRUE(ParseWfdbAnnotations(bytes.data(), bytes.size(), out, why)) << Text(why);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].Aux, "##");
    EXPECT_EQ(out[1].Sample, 0);
    EXPECT_EQ(out[1].Code, 0);
    EXPECT_EQ(out[2].Sample, 48);
    EXPECT_FALSE(IsWfdbBeatCode(0));
}

// Reference data location comes from the build; tests skip when it is absent.
const std::string kTestData = CORVANTA_TESTDATA_DIR;

// The first minute of MIT-BIH 100 against the values and annotations the WFDB tools print.
TEST(WfdbReference, Record100sMatchesTheToolsOutput)
{
    const std::string base = kTestData + "/wfdb-100s/";
    if (!std::filesystem::exists(base + "100s.hea"))
        GTEST_SKIP() << "reference data not found at " << base;
    WfdbRecord record;
    MString why;
    ASSERT_TRUE(record.Open(MString::FromUtf8(base + "100s"), why)) << Text(why);
    EXPECT_TRUE(record.Warning.IsEmpty()) << Text(record.Warning); // checksums agree
    // One minute at 360 frames per second.
    ASSERT_EQ(record.Frames(), 21600);

    std::ifstream rdsamp(base + "expected/rdsamp.out");
    std::string line;
    int rows = 0;
    while (std::getline(rdsamp, line)) {
        std::istringstream in(line);
        double seconds = 0, mlii = 0, v5 = 0;
        if (!(in >> seconds >> mlii >> v5))
            continue; // the two heading lines
        // Printed times are rounded decimals, so rounding seconds × 360 recovers the frame where
        // truncation could fall one short: 0.5 s is frame 180.
        const auto frame = static_cast<int64_t>(std::lround(seconds * 360));
        // Half a unit in the third decimal, with a small margin for floating-point error.
        EXPECT_NEAR(record.Millivolts(0, frame), mlii, 0.0005 + 1e-9) << seconds;
        EXPECT_NEAR(record.Millivolts(1, frame), v5, 0.0005 + 1e-9) << seconds;
        ++rows;
    }
    EXPECT_EQ(rows, 360);

    std::vector<WfdbAnnotation> annotations;
    ASSERT_TRUE(ReadWfdbAnnotations(MString::FromUtf8(base + "100s.atr"), annotations, why)) << Text(why);
    std::ifstream rdann(base + "expected/rdann.out");
    size_t k = 0;
    while (std::getline(rdann, line)) {
        std::istringstream in(line);
        std::string time, mnemonic;
        int64_t sample = 0;
        int sub = 0, chan = 0, num = 0;
        // Only the sample and the mnemonic are compared; the other fields are read to reach the
        // next line.
        ASSERT_TRUE(in >> time >> sample >> mnemonic >> sub >> chan >> num);
        // Asserted before indexing so a longer expected list cannot read past the vector.
        ASSERT_LT(k, annotations.size());
        EXPECT_EQ(annotations[k].Sample, sample);
        EXPECT_EQ(WfdbCodeMnemonic(annotations[k].Code), mnemonic);
        ++k;
    }
    EXPECT_EQ(k, annotations.size());
}

// LUDB: format 16, twelve leads, per-lead delineations; the digital leads obey I + III = II.
TEST(WfdbReference, LudbRecordsReadWithTheirDelineations)
{
    const std::string base = kTestData + "/ludb/data/";
    if (!std::filesystem::exists(base + "1.hea"))
        GTEST_SKIP() << "reference data not found at " << base;
    for (const char *name : {"1", "51", "99"}) {
        SCOPED_TRACE(name);
        WfdbRecord record;
        MString why;
        ASSERT_TRUE(record.Open(MString::FromUtf8(base + name), why)) << Text(why);
        ASSERT_EQ(record.SignalCount(), 12);
        ASSERT_EQ(record.Frames(), 5000);
        // Leads are looked up by their lower-case names from the header.
        const int i = record.Header.FindSignal("i"), ii = record.Header.FindSignal("ii"),
                  iii = record.Header.FindSignal("iii");
        ASSERT_GE(i, 0);
        // Every 97th frame, 52 checks spread over the 5000.
        for (int64_t f = 0; f < record.Frames(); f += 97)
            EXPECT_EQ(record.Samples[i][f] + record.Samples[iii][f], record.Samples[ii][f]);

        std::vector<WfdbAnnotation> waves;
        // The ".ii" file holds the delineation of lead ii; samples must be inside the record and
        // in non-decreasing order.
        ASSERT_TRUE(ReadWfdbAnnotations(MString::FromUtf8(base + name + ".ii"), waves, why)) << Text(why);
        int qrs = 0;
        for (size_t k = 0; k < waves.size(); ++k) {
            EXPECT_LT(waves[k].Sample, 5000);
            if (k > 0) {
                EXPECT_GE(waves[k].Sample, waves[k - 1].Sample);
            }
            // Code 1 counts as a QRS.
            qrs += waves[k].Code == 1;
        }
        EXPECT_GE(qrs, 4); // at least four beats in the annotated seven seconds
    }
}

} // namespace
