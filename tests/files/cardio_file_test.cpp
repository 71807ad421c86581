/*
 * Checks CardioFile against files on disk, both records written through WriteRecord and hand-built
 * byte images of older or damaged files. A written record gets its samples through the view buffer
 * of the BufProxy that the CardioFile was built on. A second CardioFile on its own BufProxy then
 * reads it back. The hand-built images take the helpers' layout: a 32-bit header length, the
 * header (an 8-byte date, texts, and optionally serialized MVarArray extras), then 13-byte
 * records. Each open is judged by CardioOpenOutcome's status, message, log and flags, and by what
 * lands in the view buffer.
 */
#include "files/cardio_file.h"
#include "tests/files/recording_fields.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The message text that every refused damaged file must contain.
constexpr const char16_t *kUnsupported = u"Неподдерживаемый формат файла!";

// Samples of one channel every `step` seconds, each past the dead band so every one is kept.
void StoreRamp(FileBuffer &b, int channel, double seconds, double step = 0.01)
{
    std::vector<double> v, t;
    for (double x = 0; x <= seconds; x += step) {
        t.push_back(x);
        v.push_back(v.size() % 2 ? 1.0 : -1.0);
        if (v.size() == 200) {
            ASSERT_TRUE(b.Store(v.data(), t.data(), static_cast<int>(v.size()), channel));
            v.clear();
            t.clear();
        }
    }
    // The remainder; when the sample count is a multiple of 200 this passes zero samples and must
    // still succeed.
    ASSERT_TRUE(b.Store(v.data(), t.data(), static_cast<int>(v.size()), channel));
}

// Layout of one record: channel byte at offset 0, float value at offsets 1 to 4, double time at
// offsets 5 to 12, all in host byte order.
std::vector<uint8_t> Record(uint8_t channel, float value, double time)
{
    std::vector<uint8_t> r(13);
    r[0] = channel;
    std::memcpy(&r[1], &value, 4);
    std::memcpy(&r[5], &time, 8);
    return r;
}

// One record every 0.1 s from time 0 up to `seconds`, with values cycling 0, 1, 2; Records(4)
// gives 41 records, the last at 4.0 s.
std::vector<uint8_t> Records(double seconds, uint8_t channel = 0)
{
    std::vector<uint8_t> all;
    for (int i = 0; i * 0.1 <= seconds; ++i) {
        const auto r = Record(channel, static_cast<float>(i % 3), i * 0.1);
        all.insert(all.end(), r.begin(), r.end());
    }
    return all;
}

std::vector<uint8_t> Date(double d)
{
    std::vector<uint8_t> b(8);
    std::memcpy(b.data(), &d, 8);
    return b;
}

// A complete file: length, header bytes, records.
std::vector<uint8_t> CardioBytes(const std::vector<uint8_t> &header, const std::vector<uint8_t> &records)
{
    // The 32-bit length counts only the header bytes, not the records that follow them.
    ByteBuilder f;
    f.i32(static_cast<int32_t>(header.size())).append(header).append(records);
    return f.bytes;
}

// A version 2.0 header: date, version text, name and notes, with no extras block after them.
std::vector<uint8_t> HeaderV20(const std::u16string &name, const std::u16string &notes)
{
    ByteBuilder h;
    h.append(Date(44001.25)).text(u"Cardio file v2.0").text(name).text(notes);
    return h.bytes;
}

// `fields` starts from RecordingFields(). `cardio` works through `buffers`, so a written or opened
// record's samples are in buffers.view.
struct CardioFixture : ::testing::Test {
    TempDir dir;
    BufProxy buffers;
    CardioWriteFields fields = RecordingFields();
    CardioFile cardio{buffers};

    MString Path(const std::string &name) { return MString::FromUtf8(dir.File(name)); }
};

TEST_F(CardioFixture, DeviceRecordRoundTrip)
{
    const MString path = Path("rec.cardio");
    fields.name = u"Иванов И. И.";
    fields.notes = u"строка 1\r\nстрока 2";
    fields.startDate = 44123.75;
    fields.hasChestLead = true;
    fields.filterPreset = 3;
    MVarArray annotations;
    annotations.Item(MVariant(1)).Value = MVariant(u"V1");
    annotations.Item(MVariant(2)).Value = MVariant(u"V4");
    fields.annotations = &annotations;

    const CardioWriteResult first = cardio.WriteRecord(path, fields); // moves the view buffer onto the new file
    ASSERT_TRUE(first.ok);
    EXPECT_TRUE(first.newFile);
    // Two ramps of 5 s, on channels 0 and 6, reach the file only through the view buffer moved
    // onto it by the first write.
    StoreRamp(buffers.view, 0, 5);
    StoreRamp(buffers.view, 6, 5);
    fields.notes = u"после записи"; // a longer header moves the samples already on disk
    const CardioWriteResult again = cardio.WriteRecord(path, fields);
    ASSERT_TRUE(again.ok);
    EXPECT_FALSE(again.newFile);
    // The writer's view buffer is closed before another CardioFile opens the same path.
    buffers.view.Close();

    BufProxy other;
    CardioFile opened(other);
    const CardioOpenOutcome read = opened.OpenRecord(path);
    ASSERT_EQ(read.status, CardioOpenOutcome::Opened);
    EXPECT_TRUE(read.message.IsEmpty());
    EXPECT_FALSE(read.tooShort);
    EXPECT_EQ(read.fileName, path);
    EXPECT_EQ(read.name, MString(u"Иванов И. И."));
    EXPECT_EQ(read.notes, MString(u"после записи"));
    EXPECT_DOUBLE_EQ(read.date, 44123.75);
    EXPECT_TRUE(read.hasChestLead);
    EXPECT_EQ(read.annotations.ChildCount(), 2);
    ASSERT_NE(read.annotations.Find(MVariant(2)), nullptr);
    EXPECT_EQ(read.annotations.Find(MVariant(2))->Value.AsString(), MString(u"V4"));
    EXPECT_EQ(opened.RecordFilterIndex(), 3);
    EXPECT_EQ(opened.Header().Version, MString(kCardioVersion21));
    // The ramps ran from 0 to 5 s in 0.01 s steps, so the span read back is 5 s within one or two
    // steps.
    EXPECT_NEAR(other.view.LastTime() - other.view.FirstTime(), 5, 0.02);
    EXPECT_TRUE(other.view.ChannelHasRecords(0));
    // Nothing was ever stored on channel 1.
    EXPECT_FALSE(other.view.ChannelHasRecords(1));
}

TEST_F(CardioFixture, StartDateWithoutDayTakesNow)
{
    // A date whose whole-day part is 0 carries only a time of day, so the header takes fields.now
    // instead.
    fields.startDate = 0.3;
    ASSERT_TRUE(cardio.WriteRecord(Path("a.cardio"), fields).ok);
    EXPECT_DOUBLE_EQ(cardio.Header().Date, fields.now);
}

TEST_F(CardioFixture, SavingAnOldVersionAfterEditingRewritesTheHeaderAndKeepsTheSamples)
{
    const std::string file = dir.File("old.cardio");
    const auto records = Records(4);
    WriteWholeFile(file, CardioBytes(HeaderV20(u"Old", u""), records));
    const CardioOpenOutcome read = cardio.OpenRecord(MString::FromUtf8(file));
    ASSERT_EQ(read.status, CardioOpenOutcome::Opened);
    EXPECT_EQ(read.name, MString(u"Old"));
    // A 2.0 header has no extras, so no filter index is stored and -1 is reported.
    EXPECT_EQ(cardio.RecordFilterIndex(), -1);

    // Viewing now, with the name edited.
    fields.deviceMode = false;
    fields.name = u"A much longer patient name than before";
    ASSERT_TRUE(cardio.WriteRecord(MString::FromUtf8(file), fields).ok);
    buffers.view.Close();

    // After the rewrite the file must be the 4-byte length, the new, longer header, and then the
    // original record bytes unchanged, which shows the samples were moved rather than re-encoded.
    const auto bytes = ReadWholeFile(file);
    uint32_t length;
    std::memcpy(&length, bytes.data(), 4);
    ASSERT_EQ(bytes.size(), 4 + length + records.size());
    EXPECT_TRUE(std::equal(records.begin(), records.end(), bytes.begin() + 4 + length));
    CardioHeader h;
    MString why;
    ASSERT_EQ(ParseCardioHeader(bytes.data() + 4, length, h, why), CardioParse::Ok) << why.ToUtf8();
    EXPECT_EQ(h.Version, MString(kCardioVersion21));
    EXPECT_EQ(h.Name, MString(u"A much longer patient name than before"));
    EXPECT_EQ(h.Extra.ChildCount(), 0);
}

TEST_F(CardioFixture, SaveAsWhileViewingRewritesTheOpenFile)
{
    const std::string file = dir.File("view.cardio");
    WriteWholeFile(file, CardioBytes(HeaderV20(u"N", u""), Records(3)));
    ASSERT_EQ(cardio.OpenRecord(MString::FromUtf8(file)).status, CardioOpenOutcome::Opened);
    // In viewing mode a write to another path goes to the file already open, and nothing is
    // created at the new path.
    fields.deviceMode = false;
    fields.name = u"N";
    fields.notes = u"new";
    ASSERT_TRUE(cardio.WriteRecord(Path("elsewhere.cardio"), fields).ok);
    EXPECT_FALSE(PathExists(Path("elsewhere.cardio")));
    buffers.view.Close();
    BufProxy other;
    CardioFile reopened(other);
    const CardioOpenOutcome read = reopened.OpenRecord(MString::FromUtf8(file));
    ASSERT_EQ(read.status, CardioOpenOutcome::Opened);
    EXPECT_EQ(read.notes, MString(u"new"));
}

TEST_F(CardioFixture, ChestFlagWithoutChestRecordsOpensWithoutChest)
{
    MVarArray extra;
    // The extras claim a chest lead, but the records written below are all on channel 0.
    extra.Item(MVariant(kCardioHasChestKey)).Value = MVariant(1);
    extra.Item(MVariant(kCardioFilterIndexKey)).Value = MVariant(7); // beyond the presets
    MStream s;
    ASSERT_TRUE(extra.Write(s));
    ByteBuilder h;
    h.append(Date(44001)).text(u"Cardio file v2.1").text(u"").text(u"");
    // The extras are appended as the serialized MVarArray bytes after the three texts.
    h.append(std::vector<uint8_t>(s.Data(), s.Data() + s.GetSize()));
    WriteWholeFile(dir.File("c.cardio"), CardioBytes(h.bytes, Records(3, 0)));
    const CardioOpenOutcome read = cardio.OpenRecord(Path("c.cardio"));
    ASSERT_EQ(read.status, CardioOpenOutcome::Opened);
    EXPECT_FALSE(read.hasChestLead);
    EXPECT_EQ(read.annotations.ChildCount(), 0);
    // Beyond the presets: the window unticks them all.
    EXPECT_EQ(cardio.RecordFilterIndex(), 7);
}

TEST_F(CardioFixture, ShortRecordIsReportedAndForgotten)
{
    // About 1.5 s of records: the file parses and opens, but it is flagged as too short, with a
    // message that names the file.
    WriteWholeFile(dir.File("short.cardio"), CardioBytes(HeaderV20(u"N", u""), Records(1.5)));
    const CardioOpenOutcome read = cardio.OpenRecord(Path("short.cardio"));
    EXPECT_EQ(read.status, CardioOpenOutcome::Opened);
    EXPECT_TRUE(read.tooShort);
    EXPECT_TRUE(Says(read.message, u"корректный, но не содержит записи"));
    EXPECT_TRUE(Says(read.message, u"short.cardio"));
}

TEST_F(CardioFixture, TornLastRecordIsLeftOut)
{
    auto records = Records(4);
    // Removing 5 bytes tears the last 13-byte record (the one at 4.0 s), leaving 8 of its bytes;
    // it is dropped, so the view ends at 3.9 s.
    records.resize(records.size() - 5);
    WriteWholeFile(dir.File("torn.cardio"), CardioBytes(HeaderV20(u"N", u""), records));
    const CardioOpenOutcome read = cardio.OpenRecord(Path("torn.cardio"));
    ASSERT_EQ(read.status, CardioOpenOutcome::Opened);
    EXPECT_TRUE(read.message.IsEmpty());
    EXPECT_NEAR(buffers.view.LastTime(), 3.9, 1e-9);
}

TEST_F(CardioFixture, DamagedExtrasStillOpenTheRecording)
{
    ByteBuilder h;
    // After the texts, the extras region declares 5 bytes but only one follows. The recording
    // still opens with its name; the problem goes only to the log, not to the message.
    h.append(Date(44001)).text(u"Cardio file v2.1").text(u"Name").text(u"").i32(5).u8(9);
    WriteWholeFile(dir.File("x.cardio"), CardioBytes(h.bytes, Records(3)));
    const CardioOpenOutcome read = cardio.OpenRecord(Path("x.cardio"));
    ASSERT_EQ(read.status, CardioOpenOutcome::Opened);
    EXPECT_EQ(read.name, MString(u"Name"));
    EXPECT_TRUE(read.message.IsEmpty());
    EXPECT_FALSE(read.log.empty());
}

TEST_F(CardioFixture, DamagedFilesAreRefusedWithAReason)
{
    const auto good = HeaderV20(u"Name", u"Notes");
    auto cutHeader = good;
    cutHeader.resize(30);
    ByteBuilder hugeText;
    // A text length far beyond the header's size.
    hugeText.append(Date(1)).text(u"Cardio file v2.0").i32(0x7FFFFFF0);
    ByteBuilder oddText;
    // A 3-byte text, which cannot hold whole 16-bit characters.
    oddText.append(Date(1)).text(u"Cardio file v2.0").i32(3).u8(0).u8(0).u8(0);
    ByteBuilder negative;
    // A negative length where the version text should start.
    negative.append(Date(1)).i32(-4);
    ByteBuilder unknown;
    unknown.append(Date(1)).text(u"Cardio file v3.0").text(u"").text(u"");
    ByteBuilder beyond;
    // A header length larger than the whole file.
    beyond.i32(100000).append(good);
    // A fixed filler pattern whose first four bytes are read as the header length.
    std::vector<uint8_t> garbage(4000);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 131 + 7);

    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty file", {}},
        {"two bytes", {1, 0}},
        {"zero header length", CardioBytes({}, Records(3))},
        {"header length beyond the file", beyond.bytes},
        {"header cut in the middle", CardioBytes(cutHeader, Records(3))},
        {"text longer than the header", CardioBytes(hugeText.bytes, Records(3))},
        {"text of an odd byte count", CardioBytes(oddText.bytes, Records(3))},
        {"negative text length", CardioBytes(negative.bytes, Records(3))},
        {"unknown version", CardioBytes(unknown.bytes, Records(3))},
        {"garbage", garbage},
    };
    // Every case must be refused with the unsupported-format message, no file name, a last log
    // line naming the file and a closed view. The same objects must then open a good file, so a
    // refusal leaves nothing behind.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BufProxy b;
        CardioFile f(b);
        WriteWholeFile(dir.File("bad.cardio"), c.bytes);
        const CardioOpenOutcome bad = f.OpenRecord(Path("bad.cardio"));
        EXPECT_EQ(bad.status, CardioOpenOutcome::Refused);
        EXPECT_TRUE(Says(bad.message, kUnsupported));
        EXPECT_TRUE(bad.fileName.IsEmpty());
        ASSERT_FALSE(bad.log.empty());
        EXPECT_TRUE(Says(bad.log.back(), u"bad.cardio"));
        EXPECT_FALSE(b.view.IsOpen());
        // The program goes on: the same objects open a good file afterwards.
        WriteWholeFile(dir.File("good.cardio"), CardioBytes(good, Records(3)));
        const CardioOpenOutcome read = f.OpenRecord(Path("good.cardio"));
        EXPECT_EQ(read.status, CardioOpenOutcome::Opened);
        EXPECT_TRUE(read.message.IsEmpty());
    }
}

TEST_F(CardioFixture, MissingFileAndFailedImport)
{
    const CardioOpenOutcome none = cardio.OpenRecord(Path("none.cardio"));
    EXPECT_EQ(none.status, CardioOpenOutcome::Missing);
    EXPECT_TRUE(none.message.IsEmpty());
    // The .EDF extension sends the file to import, and three bytes cannot be imported.
    WriteWholeFile(dir.File("rec.EDF"), {1, 2, 3});
    const CardioOpenOutcome failed = cardio.OpenRecord(Path("rec.EDF"));
    EXPECT_EQ(failed.status, CardioOpenOutcome::Refused);
    EXPECT_TRUE(Says(failed.message, u"Не удалось импортировать данные из EDF файла!"));
}

TEST_F(CardioFixture, UnwritablePathIsAFailureNotASuccess)
{
    // The folders in this path do not exist, so the write cannot create the file.
    const CardioWriteResult written = cardio.WriteRecord(Path("no/such/folder/rec.cardio"), fields);
    EXPECT_FALSE(written.ok);
    EXPECT_TRUE(Says(written.message, u"Не удалось записать файл "));
    EXPECT_TRUE(Says(written.log, u"rec.cardio"));
    EXPECT_FALSE(written.newFile);
}

} // namespace

#include "files/cardio_info.h"

namespace {

TEST(CardioDateIso, DayBasedDates)
{
    // Dates count days from 1899-12-30, and the fraction gives the time of day: 25569 is
    // 1970-01-01, and -1.25 lands at 18:00 two days before day 0. 44000.99999999 rounds up to the
    // next midnight. Non-finite values and values far out of range give an empty string.
    struct Case {
        double date;
        const char *iso;
    } cases[] = {
        {0, "1899-12-30T00:00:00"},     {25569, "1970-01-01T00:00:00"}, {45000.5, "2023-03-15T12:00:00"},
        {36526.75, "2000-01-01T18:00:00"}, {-1.25, "1899-12-28T18:00:00"}, {44000.99999999, "2020-06-19T00:00:00"},
        {1e300, ""},                    {std::nan(""), ""},             {-700000, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CardioDateIso(c.date), c.iso) << c.date;
}

} // namespace
