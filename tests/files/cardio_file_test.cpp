#include "files/cardio_file.h"
#include "tests/files/fake_cardio_host.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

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
    ASSERT_TRUE(b.Store(v.data(), t.data(), static_cast<int>(v.size()), channel));
}

std::vector<uint8_t> Record(uint8_t channel, float value, double time)
{
    std::vector<uint8_t> r(13);
    r[0] = channel;
    std::memcpy(&r[1], &value, 4);
    std::memcpy(&r[5], &time, 8);
    return r;
}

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
    ByteBuilder f;
    f.i32(static_cast<int32_t>(header.size())).append(header).append(records);
    return f.bytes;
}

std::vector<uint8_t> HeaderV20(const std::u16string &name, const std::u16string &notes)
{
    ByteBuilder h;
    h.append(Date(44001.25)).text(u"Cardio file v2.0").text(name).text(notes);
    return h.bytes;
}

struct CardioFixture : ::testing::Test {
    TempDir dir;
    BufProxy buffers;
    FakeCardioHost host;
    CardioFile cardio{buffers, host};

    MString Path(const std::string &name) { return MString::FromUtf8(dir.File(name)); }
};

TEST_F(CardioFixture, DeviceRecordRoundTrip)
{
    const MString path = Path("rec.cardio");
    host.name = u"Иванов И. И.";
    host.notes = u"строка 1\r\nстрока 2";
    host.startDate = 44123.75;
    host.chest = true;
    host.preset = 3;
    host.annotations.Item(MVariant(1)).Value = MVariant(u"V1");
    host.annotations.Item(MVariant(2)).Value = MVariant(u"V4");

    ASSERT_TRUE(cardio.WriteRecord(path)); // moves the view buffer onto the new file
    ASSERT_EQ(host.recent.size(), 1u);
    StoreRamp(buffers.view, 0, 5);
    StoreRamp(buffers.view, 6, 5);
    host.notes = u"после записи"; // a longer header moves the samples already on disk
    ASSERT_TRUE(cardio.WriteRecord(path));
    buffers.view.Close();

    FakeCardioHost reader;
    BufProxy other;
    CardioFile opened(other, reader);
    ASSERT_TRUE(opened.OpenRecord(path));
    EXPECT_TRUE(reader.messages.empty());
    EXPECT_EQ(reader.fileName, path);
    EXPECT_FALSE(reader.deviceMode);
    EXPECT_EQ(reader.name, MString(u"Иванов И. И."));
    EXPECT_EQ(reader.notes, MString(u"после записи"));
    EXPECT_DOUBLE_EQ(reader.startDate, 44123.75);
    EXPECT_DOUBLE_EQ(reader.dateField, 44123.75);
    EXPECT_TRUE(reader.chest);
    EXPECT_EQ(reader.applied, 1);
    EXPECT_EQ(reader.annotations.ChildCount(), 2);
    ASSERT_NE(reader.annotations.Find(MVariant(2)), nullptr);
    EXPECT_EQ(reader.annotations.Find(MVariant(2))->Value.AsString(), MString(u"V4"));
    EXPECT_EQ(opened.RecordFilterIndex(), 3);
    EXPECT_EQ(reader.shownPreset, 3);
    EXPECT_EQ(opened.Header().Version, MString(kCardioVersion21));
    EXPECT_NEAR(other.view.LastTime() - other.view.FirstTime(), 5, 0.02);
    EXPECT_TRUE(other.view.ChannelHasRecords(0));
    EXPECT_FALSE(other.view.ChannelHasRecords(1));
}

TEST_F(CardioFixture, StartDateWithoutDayTakesNow)
{
    host.startDate = 0.3;
    ASSERT_TRUE(cardio.WriteRecord(Path("a.cardio")));
    EXPECT_DOUBLE_EQ(cardio.Header().Date, host.now);
}

TEST_F(CardioFixture, SavingAnOldVersionAfterEditingRewritesTheHeaderAndKeepsTheSamples)
{
    const std::string file = dir.File("old.cardio");
    const auto records = Records(4);
    WriteWholeFile(file, CardioBytes(HeaderV20(u"Old", u""), records));
    ASSERT_TRUE(cardio.OpenRecord(MString::FromUtf8(file)));
    EXPECT_EQ(host.name, MString(u"Old"));
    EXPECT_EQ(cardio.RecordFilterIndex(), -1);
    EXPECT_EQ(host.shownPreset, -1);

    host.name = u"A much longer patient name than before";
    ASSERT_TRUE(cardio.WriteRecord(MString::FromUtf8(file)));
    buffers.view.Close();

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
    ASSERT_TRUE(cardio.OpenRecord(MString::FromUtf8(file)));
    host.notes = u"new";
    ASSERT_TRUE(cardio.WriteRecord(Path("elsewhere.cardio")));
    EXPECT_FALSE(PathExists(Path("elsewhere.cardio")));
    buffers.view.Close();
    FakeCardioHost again;
    BufProxy other;
    CardioFile reopened(other, again);
    ASSERT_TRUE(reopened.OpenRecord(MString::FromUtf8(file)));
    EXPECT_EQ(again.notes, MString(u"new"));
}

TEST_F(CardioFixture, ChestFlagWithoutChestRecordsOpensWithoutChest)
{
    MVarArray extra;
    extra.Item(MVariant(kCardioHasChestKey)).Value = MVariant(1);
    extra.Item(MVariant(kCardioFilterIndexKey)).Value = MVariant(7); // beyond the presets
    MStream s;
    ASSERT_TRUE(extra.Write(s));
    ByteBuilder h;
    h.append(Date(44001)).text(u"Cardio file v2.1").text(u"").text(u"");
    h.append(std::vector<uint8_t>(s.Data(), s.Data() + s.GetSize()));
    WriteWholeFile(dir.File("c.cardio"), CardioBytes(h.bytes, Records(3, 0)));
    host.chest = true;
    ASSERT_TRUE(cardio.OpenRecord(Path("c.cardio")));
    EXPECT_FALSE(host.chest);
    EXPECT_EQ(host.applied, 1);
    EXPECT_EQ(cardio.RecordFilterIndex(), 7);
    EXPECT_EQ(host.shownPreset, -1);
}

TEST_F(CardioFixture, ShortRecordIsReportedAndForgotten)
{
    WriteWholeFile(dir.File("short.cardio"), CardioBytes(HeaderV20(u"N", u""), Records(1.5)));
    EXPECT_TRUE(cardio.OpenRecord(Path("short.cardio")));
    EXPECT_TRUE(host.HasMessage(u"корректный, но не содержит записи"));
    EXPECT_TRUE(host.fileName.IsEmpty());
}

TEST_F(CardioFixture, TornLastRecordIsLeftOut)
{
    auto records = Records(4);
    records.resize(records.size() - 5);
    WriteWholeFile(dir.File("torn.cardio"), CardioBytes(HeaderV20(u"N", u""), records));
    ASSERT_TRUE(cardio.OpenRecord(Path("torn.cardio")));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_NEAR(buffers.view.LastTime(), 3.9, 1e-9);
}

TEST_F(CardioFixture, DamagedExtrasStillOpenTheRecording)
{
    ByteBuilder h;
    h.append(Date(44001)).text(u"Cardio file v2.1").text(u"Name").text(u"").i32(5).u8(9);
    WriteWholeFile(dir.File("x.cardio"), CardioBytes(h.bytes, Records(3)));
    ASSERT_TRUE(cardio.OpenRecord(Path("x.cardio")));
    EXPECT_EQ(host.name, MString(u"Name"));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(host.log.empty());
}

TEST_F(CardioFixture, DamagedFilesAreRefusedWithAReason)
{
    const auto good = HeaderV20(u"Name", u"Notes");
    auto cutHeader = good;
    cutHeader.resize(30);
    ByteBuilder hugeText;
    hugeText.append(Date(1)).text(u"Cardio file v2.0").i32(0x7FFFFFF0);
    ByteBuilder oddText;
    oddText.append(Date(1)).text(u"Cardio file v2.0").i32(3).u8(0).u8(0).u8(0);
    ByteBuilder negative;
    negative.append(Date(1)).i32(-4);
    ByteBuilder unknown;
    unknown.append(Date(1)).text(u"Cardio file v3.0").text(u"").text(u"");
    ByteBuilder beyond;
    beyond.i32(100000).append(good);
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeCardioHost h;
        BufProxy b;
        CardioFile f(b, h);
        WriteWholeFile(dir.File("bad.cardio"), c.bytes);
        EXPECT_FALSE(f.OpenRecord(Path("bad.cardio")));
        EXPECT_TRUE(h.HasMessage(kUnsupported));
        EXPECT_TRUE(h.fileName.IsEmpty());
        ASSERT_FALSE(h.log.empty());
        EXPECT_FALSE(b.view.IsOpen());
        // The program goes on: the same objects open a good file afterwards.
        WriteWholeFile(dir.File("good.cardio"), CardioBytes(good, Records(3)));
        h.messages.clear();
        EXPECT_TRUE(f.OpenRecord(Path("good.cardio")));
        EXPECT_TRUE(h.messages.empty());
    }
}

TEST_F(CardioFixture, MissingFileAndFailedImport)
{
    EXPECT_FALSE(cardio.OpenRecord(Path("none.cardio")));
    EXPECT_TRUE(host.messages.empty());
    WriteWholeFile(dir.File("rec.EDF"), {1, 2, 3});
    EXPECT_FALSE(cardio.OpenRecord(Path("rec.EDF")));
    EXPECT_TRUE(host.HasMessage(u"Не удалось импортировать данные из EDF файла!"));
}

TEST_F(CardioFixture, UnwritablePathIsAFailureNotASuccess)
{
    EXPECT_FALSE(cardio.WriteRecord(Path("no/such/folder/rec.cardio")));
    EXPECT_FALSE(host.messages.empty());
    EXPECT_TRUE(host.recent.empty());
}

} // namespace

#include "files/cardio_info.h"

namespace {

TEST(CardioDateIso, DayBasedDates)
{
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
