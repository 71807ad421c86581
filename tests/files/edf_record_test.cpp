/*
 * Exercises the EDF reader and writer at three levels: EdfPlusRecord parses a header and then data
 * records from any MStream, EdfFileReader does the same from a file on disk, and the writer's
 * output is checked byte by byte and through EDFlib. Inputs come from RawEdfHeader, whose defaults
 * form a valid two-signal header that each case spoils in one field, so every refusal isolates one
 * rule. ReadHeader must succeed before ReadDataRecord yields data, and the declared record count
 * ends a read loop. Transliteration and the conversions between seconds, civil fields and day
 * counts are checked separately.
 */
#include "files/edf_file.h"
#include "files/edf_record.h"
#include "foundation/mstream.h"
#include "tests/files/edf_test_util.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Fills an in-memory stream and puts it back at its start.
void Fill(MStream &s, const std::vector<uint8_t> &bytes)
{
    // Empty input writes nothing. The stream is rewound either way, so ReadHeader starts at byte
    // 0.
    if (!bytes.empty())
        s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.Seek(0);
}

std::vector<uint8_t> WithData(std::vector<uint8_t> header, size_t dataBytes)
{
    // Appends filler data bytes. Their values only need to be readable as samples.
    for (size_t i = 0; i < dataBytes; ++i)
        header.push_back(static_cast<uint8_t>(i * 7));
    return header;
}

TEST(EdfHeaderTest, ReadsAPlainHeaderWithTrimmedFields)
{
    RawEdfHeader raw;
    // The patient and label fields carry spaces, tabs and line ends, which the reader is expected
    // to trim.
    raw.patient = "  Ivanov\t";
    raw.list[0].label = "II  \t";
    raw.list[1].label = "III\r\n";
    raw.list[1].dimension = "uV";
    // 25 samples per record at 0.1 s gives 250 per second; the other signal's default 10 gives
    // 100.
    raw.list[1].samples = "25";
    raw.duration = "0.1";
    raw.dataRecords = "2";
    MStream in;
    // Two records of 10 + 25 samples at 2 bytes each: 2 * 2 * 35 = 140 bytes.
    Fill(in, WithData(raw.Bytes(), 2 * 2 * 35));
    EdfPlusRecord edf;
    MString why;
    ASSERT_TRUE(edf.ReadHeader(in, why)) << why.ToUtf8();
    EXPECT_EQ(edf.Patient, u"Ivanov");
    ASSERT_EQ(edf.Signals.size(), 2u);
    EXPECT_EQ(edf.Signals[0].Label, u"II");
    EXPECT_EQ(edf.Signals[1].Label, u"III");
    EXPECT_EQ(edf.FindSignal(u"III"), 1);
    EXPECT_EQ(edf.Signals[1].PhysicalDimension, u"uV");
    EXPECT_EQ(edf.Signals[0].SamplesPerSecond, 100);
    EXPECT_EQ(edf.Signals[1].SamplesPerSecond, 250);
    EXPECT_DOUBLE_EQ(edf.Signals[0].Gain(), 0.0002);
    // Start is the header's civil date and time converted to seconds.
    EXPECT_EQ(edf.Start, EdfCivilSeconds(2024, 5, 17, 10, 20, 30));
    // Reading the header consumes exactly 256 + 2 * 256 = 768 bytes, leaving the stream at the
    // first data record.
    EXPECT_EQ(in.GetPosition(), 768);

    // Two whole records are there; the declared count stops the reader, not the bytes.
    EXPECT_TRUE(edf.ReadDataRecord(in));
    EXPECT_EQ(edf.Signals[1].Samples.size(), 25u);
    EXPECT_TRUE(edf.ReadDataRecord(in));
    // A third call returns false once the two declared records have been read.
    EXPECT_FALSE(edf.ReadDataRecord(in));
    // 2 records of 35 samples make 70 samples delivered in total.
    EXPECT_EQ(edf.SamplesDelivered, 70);
}

struct HeaderCase {
    const char *what;
    std::function<void(RawEdfHeader &)> spoil;
    // Whether ReadHeader should accept the spoiled header.
    bool accepted;
};

void PrintTo(const HeaderCase &c, std::ostream *os) { *os << c.what; }

class EdfHeaderChecks : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(EdfHeaderChecks, AcceptOrReject)
{
    RawEdfHeader raw;
    GetParam().spoil(raw);
    MStream in;
    // 4000 filler bytes ensure a refusal comes from the spoiled field, not from a lack of data.
    Fill(in, WithData(raw.Bytes(), 4000));
    EdfPlusRecord edf;
    MString why;
    EXPECT_EQ(edf.ReadHeader(in, why), GetParam().accepted) << why.ToUtf8();
    if (!GetParam().accepted) {
        // Every refusal must come with a reason.
        EXPECT_FALSE(why.IsEmpty());
    }
}

// An extra signal with a distinct label, used to push the signal count past the default two.
RawEdfHeader::Signal Numbered(int i) { return RawEdfHeader::Signal("S" + std::to_string(i)); }

// The cases pin the limits: 2 to 20 signals; a record duration of at least 0.001 s, with a comma
// read as a decimal point; a real calendar day, with 29 February only in leap years; hours within
// range and dots as separators; header bytes equal to 256 plus 256 per signal; -1 as the only
// negative record count; distinct digital bounds within 16 bits; distinct physical bounds in
// either order; and a positive sample count that is not huge.
INSTANTIATE_TEST_SUITE_P(
    Cases, EdfHeaderChecks,
    ::testing::Values(
        HeaderCase{"plain", [](RawEdfHeader &) {}, true},
        HeaderCase{"edf_plus_c", [](RawEdfHeader &h) { h.reserved = "EDF+C"; }, true},
        HeaderCase{"other_reserved", [](RawEdfHeader &h) { h.reserved = "24BIT"; }, false},
        HeaderCase{"twenty_signals", [](RawEdfHeader &h) { for (int i = 2; i < 20; ++i) h.list.push_back(Numbered(i)); }, true},
        HeaderCase{"twenty_one_signals",
                   [](RawEdfHeader &h) { for (int i = 2; i < 21; ++i) h.list.push_back(Numbered(i)); }, false},
        HeaderCase{"one_signal", [](RawEdfHeader &h) { h.list.pop_back(); }, false},
        HeaderCase{"duration_0_001", [](RawEdfHeader &h) { h.duration = "0.001"; }, true},
        HeaderCase{"duration_0_0005", [](RawEdfHeader &h) { h.duration = "0.0005"; }, false},
        HeaderCase{"duration_text", [](RawEdfHeader &h) { h.duration = "one"; }, false},
        HeaderCase{"comma_duration", [](RawEdfHeader &h) { h.duration = "0,5"; }, true},
        HeaderCase{"february_29_leap", [](RawEdfHeader &h) { h.date = "29.02.24"; }, true},
        HeaderCase{"february_29_plain", [](RawEdfHeader &h) { h.date = "29.02.23"; }, false},
        HeaderCase{"month_13", [](RawEdfHeader &h) { h.date = "01.13.24"; }, false},
        HeaderCase{"day_0", [](RawEdfHeader &h) { h.date = "00.05.24"; }, false},
        HeaderCase{"date_letters", [](RawEdfHeader &h) { h.date = "ab.cd.ef"; }, false},
        HeaderCase{"time_25h", [](RawEdfHeader &h) { h.time = "25.00.00"; }, false},
        HeaderCase{"time_colons", [](RawEdfHeader &h) { h.time = "10:20:30"; }, false},
        HeaderCase{"header_bytes_small", [](RawEdfHeader &h) { h.headerBytes = "255"; }, false},
        HeaderCase{"header_bytes_mismatch", [](RawEdfHeader &h) { h.headerBytes = "1024"; }, false},
        HeaderCase{"version_not_number", [](RawEdfHeader &h) { h.version = "\xff" "BIOSEMI"; }, false},
        HeaderCase{"records_unknown", [](RawEdfHeader &h) { h.dataRecords = "-1"; }, true},
        HeaderCase{"records_negative", [](RawEdfHeader &h) { h.dataRecords = "-5"; }, false},
        HeaderCase{"digital_equal", [](RawEdfHeader &h) { h.list[1].digMax = "-20000"; }, false},
        HeaderCase{"digital_beyond_16_bits", [](RawEdfHeader &h) { h.list[0].digMax = "40000"; }, false},
        HeaderCase{"physical_equal", [](RawEdfHeader &h) { h.list[0].physMin = "4"; }, false},
        HeaderCase{"physical_inverted", [](RawEdfHeader &h) { h.list[0].physMin = "4"; h.list[0].physMax = "-4"; }, true},
        HeaderCase{"physical_text", [](RawEdfHeader &h) { h.list[0].physMax = "high"; }, false},
        HeaderCase{"samples_zero", [](RawEdfHeader &h) { h.list[1].samples = "0"; }, false},
        HeaderCase{"samples_huge", [](RawEdfHeader &h) { h.list[1].samples = "99999999"; }, false},
        HeaderCase{"signals_text", [](RawEdfHeader &h) { h.signals = "x"; }, false}),
    [](const ::testing::TestParamInfo<HeaderCase> &info) { return std::string(info.param.what); });

TEST(EdfHeaderTest, TruncatedAndGarbageInputIsRefused)
{
    const std::vector<uint8_t> good = RawEdfHeader{}.Bytes();
    // The inputs are empty, one byte, the fixed part cut at 255 of its 256 bytes, and a two-signal
    // header cut at 700 of 768.
    std::vector<std::vector<uint8_t>> inputs = {{}, {'0'}, std::vector<uint8_t>(good.begin(), good.begin() + 255),
                                                std::vector<uint8_t>(good.begin(), good.begin() + 700)};
    std::vector<uint8_t> garbage(4096);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 131 + 17);
    inputs.push_back(garbage);
    for (const auto &bytes : inputs) {
        MStream in;
    Fill(in, bytes);
        EdfPlusRecord edf;
        MString why;
        EXPECT_FALSE(edf.ReadHeader(in, why)) << bytes.size();
        EXPECT_FALSE(why.IsEmpty());
        // After a refused header, reading data must fail too.
        EXPECT_FALSE(edf.ReadDataRecord(in));
    }
}

TEST(EdfHeaderTest, AShortRecordEndsTheDataAndACountNeverSizesABuffer)
{
    RawEdfHeader raw;
    // -1 declares an unknown record count, so only the data can end the reading.
    raw.dataRecords = "-1";
    // 2 signals * 5,000,000 samples * 2 bytes is 20 MB per record, against 10 data bytes.
    raw.list[0].samples = "5000000";
    raw.list[1].samples = "5000000";
    // A header that promises 20 MB per record over a file of a few bytes.
    MStream in;
    Fill(in, WithData(raw.Bytes(), 10));
    EdfPlusRecord edf;
    MString why;
    ASSERT_TRUE(edf.ReadHeader(in, why)) << why.ToUtf8();
    EXPECT_FALSE(edf.ReadDataRecord(in));
    // The short record is refused and no samples are kept from it.
    EXPECT_TRUE(edf.Signals[0].Samples.empty());
}

TEST(EdfTransliterationTest, CyrillicBecomesLatin)
{
    const struct {
        const char16_t *in;
        const char16_t *out;
    } cases[] = {
        {u"Щука Ёлка", u"SHyka .lka"},
        {u"иван петров", u"ivan petrov"},
        {u"Юлия Чайкина", u"JUlija CHaykina"},
        {u"объезд", u"ob.ezd"},
        {u"ёж", u"ej"},
        {u"Smith, J.", u"Smith, J."},
        {u"tab\there\n", u"tab.here."},
        {u"Müller 東", u"M.ller ."},
    };
    // The cases show ASCII passing through unchanged. Tabs, line ends, accented Latin letters,
    // other scripts and some Cyrillic letters become '.'.
    for (const auto &c : cases)
        EXPECT_EQ(EdfTransliterate(c.in), c.out) << MString(c.in).ToUtf8();
}

TEST(EdfCivilTimeTest, RoundTripsAndMatchesTheDayBasedDate)
{
    // The values include zero, a negative count that is not a whole number of days, and values far
    // from zero. Each must survive the civil and day conversions both ways.
    for (const int64_t s : {int64_t{0}, int64_t{951782400}, int64_t{1715941230}, int64_t{-86401}, int64_t{4102444799}}) {
        int y, mo, d, h, mi, se;
        EdfCivilFromSeconds(s, y, mo, d, h, mi, se);
        EXPECT_EQ(EdfCivilSeconds(y, mo, d, h, mi, se), s);
        EXPECT_EQ(EdfDaysToSeconds(EdfSecondsToDays(s)), s);
    }
    int y, mo, d, h, mi, se;
    // A day count ending in .5 lands on noon, showing that the fraction is the time of day.
    EdfCivilFromSeconds(EdfDaysToSeconds(45000.5), y, mo, d, h, mi, se);
    EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, se}), std::vector<int>({2023, 3, 15, 12, 0, 0}));
}

// EDFlib writes; our reader must see the same header and every digital value.
TEST(EdfReaderTest, ReadsWhatEdflibWrites)
{
    TempDir dir;
    const std::string path = dir.File("lib.edf");
    std::vector<EdfTestSignal> signals = {
        {"II   ", "mV", -5, 5, -32768, 32767, 200, [](int64_t i) { return static_cast<int>(i * 37 % 60000) - 30000; }},
        {"III", "uV", -3000, 3000, -2048, 2047, 100, [](int64_t i) { return static_cast<int>(i % 4096) - 2048; }},
    };
    // Seven records are written, and the patient text is later looked for inside the parsed
    // patient field.
    ASSERT_TRUE(WriteEdfWithEdflib(path, signals, 7, "Ivanov"));

    EdfFileReader reader;
    MString why;
    ASSERT_TRUE(reader.Open(MString::FromUtf8(path), why)) << why.ToUtf8();
    const EdfPlusRecord &edf = reader.Record();
    EXPECT_EQ(edf.DataRecords, 7);
    // EDFlib writes EDF+C, a continuous recording.
    EXPECT_EQ(edf.Reserved, u"EDF+C");
    EXPECT_FALSE(edf.IsDiscontinuous());
    ASSERT_EQ(edf.Signals.size(), 3u); // with the annotation signal EDFlib adds
    EXPECT_EQ(edf.Signals[0].Label, u"II");
    EXPECT_EQ(edf.Signals[1].PhysicalDimension, u"uV");
    EXPECT_EQ(edf.Signals[2].Label, u"EDF Annotations");
    EXPECT_EQ(edf.Start, EdfCivilSeconds(2024, 5, 17, 10, 20, 30));
    EXPECT_NE(edf.Patient.Find(MString(u"Ivanov")), -1);
    EXPECT_EQ(reader.RecordsInFile(), 7);

    int records = 0;
    while (reader.ReadDataRecord()) {
        for (int s = 0; s < 2; ++s) {
            const EdfPlusSignal &sig = edf.Signals[static_cast<size_t>(s)];
            // Every record holds the declared per-record sample count for each of the two data
            // signals.
            ASSERT_EQ(static_cast<int>(sig.Samples.size()), signals[static_cast<size_t>(s)].samplesPerRecord);
            for (size_t i = 0; i < sig.Samples.size(); ++i)
                ASSERT_EQ(sig.Samples[i], signals[static_cast<size_t>(s)].value(records * sig.SamplesPerRecord +
                                                                                 static_cast<int64_t>(i)));
        }
        double onset = -1;
        // The onset comes from the record's annotation. Consecutive records start at 0, 1, 2 and
        // so on seconds.
        ASSERT_TRUE(edf.DataRecordOnset(onset));
        EXPECT_DOUBLE_EQ(onset, records);
        ++records;
    }
    EXPECT_EQ(records, 7);
    // Rewind returns to the first data record, so its sample 1 again equals value(1).
    ASSERT_TRUE(reader.Rewind());
    EXPECT_TRUE(reader.ReadDataRecord());
    EXPECT_EQ(edf.Signals[0].Samples[1], signals[0].value(1));
}

// Our writer; EDFlib must read it without complaint and see the same fields and values.
TEST(EdfWriterTest, EdflibReadsWhatWeWrite)
{
    TempDir dir;
    const std::string path = dir.File("ours.edf");
    EdfPlusRecord edf;
    // The Cyrillic patient name is stored transliterated, as the byte check below expects.
    edf.Patient = EdfTransliterate(u"Щука Ёлка");
    edf.Recording = u"Startdate 17-MAY-2024 test";
    // Reserved set to EDF makes a plain EDF file, which EDFlib reports as EDF rather than EDF+.
    edf.Reserved = u"EDF";
    edf.Start = EdfCivilSeconds(2024, 5, 17, 8, 9, 10);
    edf.DataRecords = 3;
    edf.Signals.resize(2);
    edf.Signals[0] = {u"II", u"ECG Electrode", u"mV", u"Digital FFT", -4, 4, -20000, 20000, 250, 250, {}, 0};
    edf.Signals[1] = {u"AI1", u"User input", u"V", u"None", 0, 1.1, 0, 11000, 250, 250, {}, 2};
    {
        // The handle and stream live in this block so the file is closed before it is read back.
        FileHandle file(OpenForWriting(MString::FromUtf8(path)));
        MFileStream out;
        ASSERT_TRUE(out.Attach(file.Get(), false));
        ASSERT_TRUE(edf.WriteHeader(out));
        for (int r = 0; r < 3; ++r) {
            for (auto &s : edf.Signals) {
                s.Samples.resize(250);
                for (int i = 0; i < 250; ++i)
                    s.Samples[static_cast<size_t>(i)] = static_cast<int16_t>((r * 250 + i) * (s.Lead ? 10 : -20));
            }
            ASSERT_TRUE(edf.WriteDataRecord(out));
        }
        ASSERT_TRUE(out.Detach());
    }
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    // 768 header bytes plus 3 records * 2 signals * 250 samples * 2 bytes.
    ASSERT_EQ(bytes.size(), 768u + 3 * 2 * 500);
    // The patient field starts at byte 8, after the 8-byte version.
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 18), "SHyka .lka");
    // The start date and start time follow at 168, 8 bytes each, with dots as separators.
    EXPECT_EQ(std::string(bytes.begin() + 168, bytes.begin() + 184), "17.05.2408.09.10");
    // The record duration field at 244 holds 1.0 padded with spaces to 8 bytes.
    EXPECT_EQ(std::string(bytes.begin() + 244, bytes.begin() + 252), "1.0     ");

    edf_hdr_struct hdr{};
    // Annotations are not read. On failure, hdr.filetype holds EDFlib's error code, which is
    // printed.
    ASSERT_EQ(edfopen_file_readonly(path.c_str(), &hdr, EDFLIB_DO_NOT_READ_ANNOTATIONS), 0) << hdr.filetype;
    EXPECT_EQ(hdr.filetype, EDFLIB_FILETYPE_EDF);
    EXPECT_EQ(hdr.edfsignals, 2);
    EXPECT_EQ(hdr.datarecords_in_file, 3);
    // EDFlib keeps the label space-padded, so only the first three characters are compared.
    EXPECT_EQ(std::string(hdr.signalparam[1].label).substr(0, 3), "AI1");
    EXPECT_DOUBLE_EQ(hdr.signalparam[1].phys_max, 1.1);
    EXPECT_EQ(hdr.signalparam[1].dig_max, 11000);
    EXPECT_EQ(hdr.startdate_year, 2024);
    EXPECT_EQ(hdr.starttime_hour, 8);
    std::vector<int> values(750);
    // Signal 0 over all 3 records is 750 samples, and (r * 250 + i) * -20 reduces to its index *
    // -20.
    ASSERT_EQ(edfread_digital_samples(hdr.handle, 0, 750, values.data()), 750);
    for (int i = 0; i < 750; ++i)
        ASSERT_EQ(values[static_cast<size_t>(i)], i * -20);
    edfclose_file(hdr.handle);

    // And our reader agrees with our writer.
    EdfFileReader reader;
    MString why;
    ASSERT_TRUE(reader.Open(MString::FromUtf8(path), why)) << why.ToUtf8();
    EXPECT_EQ(reader.Record().Patient, u"SHyka .lka");
    EXPECT_DOUBLE_EQ(reader.Record().Signals[1].PhysicalMax, 1.1);
}

TEST(EdfReaderTest, ReferenceFilesAgreeWithEdflib)
{
    const std::filesystem::path dir = std::filesystem::path(CORVANTA_TESTDATA_DIR) / "edf";
    if (!std::filesystem::exists(dir / "test_generator.edf"))
        GTEST_SKIP() << "reference EDF files not found in " << dir;
    const std::string path = (dir / "test_generator.edf").string();
    EdfFileReader reader;
    MString why;
    ASSERT_TRUE(reader.Open(MString::FromUtf8(path), why)) << why.ToUtf8();
    const EdfPlusRecord &edf = reader.Record();
    // The file has 12 signals; the loop below compares the first 11.
    ASSERT_EQ(edf.Signals.size(), 12u);
    EXPECT_EQ(edf.Signals[1].Label, u"ramp");
    EXPECT_EQ(edf.Signals[0].SamplesPerSecond, 200);
    EXPECT_EQ(edf.Start, EdfCivilSeconds(2011, 4, 4, 12, 57, 2));

    edf_hdr_struct hdr{};
    ASSERT_EQ(edfopen_file_readonly(path.c_str(), &hdr, EDFLIB_DO_NOT_READ_ANNOTATIONS), 0);
    EXPECT_EQ(edf.DataRecords, hdr.datarecords_in_file);
    std::vector<int> expected;
    int64_t at = 0;
    // At most 20 records are compared.
    for (int r = 0; r < 20 && reader.ReadDataRecord(); ++r) {
        for (int s = 0; s < 11; ++s) {
            const auto &samples = edf.Signals[static_cast<size_t>(s)].Samples;
            expected.resize(samples.size());
            // Moves EDFlib to this record's first sample of signal s, which is the record index
            // times the samples per record.
            edfseek(hdr.handle, s, at * static_cast<int64_t>(samples.size()), EDFSEEK_SET);
            ASSERT_EQ(edfread_digital_samples(hdr.handle, s, static_cast<int>(samples.size()), expected.data()),
                      static_cast<int>(samples.size()));
            for (size_t i = 0; i < samples.size(); ++i)
                ASSERT_EQ(samples[i], expected[i]) << "signal " << s << " record " << r;
        }
        ++at;
    }
    edfclose_file(hdr.handle);

    // Inverted scaling (physical minimum above maximum) reads as EDFlib reads it.
    const std::string inverted = (dir / "test_subsecond.edf").string();
    if (std::filesystem::exists(inverted)) {
        EdfFileReader sub;
        ASSERT_TRUE(sub.Open(MString::FromUtf8(inverted), why)) << why.ToUtf8();
        ASSERT_TRUE(sub.ReadDataRecord());
        const EdfPlusSignal &fp1 = sub.Record().Signals[0];
        // A physical minimum above the maximum gives a negative gain.
        EXPECT_LT(fp1.Gain(), 0);
        edf_hdr_struct subHdr{};
        ASSERT_EQ(edfopen_file_readonly(inverted.c_str(), &subHdr, EDFLIB_DO_NOT_READ_ANNOTATIONS), 0);
        std::vector<double> physical(fp1.Samples.size());
        ASSERT_EQ(edfread_physical_samples(subHdr.handle, 0, static_cast<int>(physical.size()), physical.data()),
                  static_cast<int>(physical.size()));
        for (size_t i = 0; i < physical.size(); ++i)
            ASSERT_NEAR(fp1.ToPhysical(fp1.Samples[i]), physical[i], 1e-9);
        edfclose_file(subHdr.handle);
    }
    // An annotation-only file: one signal and records of no duration.
    const std::string annotations = (dir / "test_edfann.edf").string();
    if (std::filesystem::exists(annotations)) {
        EdfFileReader ann;
        // Open refuses a file whose only signal is annotations and whose records have no duration.
        EXPECT_FALSE(ann.Open(MString::FromUtf8(annotations), why));
    }
}

} // namespace
