#include "signal/filebuffer.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

MString PathOf(const std::string &s) { return MString::FromUtf8(s); }

// An aligned copy: the packed record's fields cannot be bound to references.
struct Record {
    int channel;
    double value;
    double time;
};

Record Unpacked(const CBData &r) { return {r.channel, r.value, r.time}; }

std::vector<Record> RecordsOf(FileBuffer &b, int channel)
{
    std::vector<Record> out;
    CBData r;
    while (b.PreviousRecordOfChannel(channel, r)) {
    }
    while (b.NextRecordOfChannel(channel, r))
        out.push_back(Unpacked(r));
    return out;
}

std::vector<Record> RecordsInFile(const std::vector<uint8_t> &bytes, size_t start)
{
    std::vector<Record> out;
    for (size_t at = start; at + 13 <= bytes.size(); at += 13) {
        CBData r;
        std::memcpy(&r, bytes.data() + at, 13);
        out.push_back(Unpacked(r));
    }
    return out;
}

// Stores `seconds` of a signal whose every sample moves past the dead band.
void StoreSaw(FileBuffer &b, int channel, double rate, double seconds, int batch, double start = 0)
{
    const int n = static_cast<int>(rate * seconds);
    std::vector<double> v, t;
    for (int i = 0; i < n; ++i) {
        t.push_back(start + i / rate);
        v.push_back(channel + 0.02 * (i % 50));
        if (static_cast<int>(t.size()) == batch || i == n - 1) {
            ASSERT_TRUE(b.Store(v.data(), t.data(), static_cast<int>(v.size()), channel));
            v.clear(), t.clear();
        }
    }
}

} // namespace

TEST(FileBuffer, DeadBandKeepsWhatMatters)
{
    struct Case {
        const char *what;
        std::vector<std::vector<std::pair<double, double>>> batches; // (time, value)
        std::vector<double> keptTimes;
    };
    const Case cases[] = {
        {"a small step inside a batch is dropped, the batch's ends are kept",
         {{{0, 0}, {0.01, 1.0}}, {{0.011, 1.000}, {0.012, 1.005}, {0.013, 1.020}}},
         {0, 0.01, 0.011, 0.013}},
        {"the first sample after a rewind is kept, at time 0", {{{5.0, 3.0}}}, {0}},
        {"a sample at the last stored time is never kept",
         {{{1.0, 0}, {1.5, 2.0}}, {{1.5, 7.0}, {1.5, 9.0}}},
         {0, 0.5}},
        {"a large step is kept anywhere in a batch",
         {{{0, 0}, {0.001, 0}, {0.002, 0.5}, {0.003, 0.5}, {0.004, 0.5}}},
         {0, 0.002, 0.004}},
    };
    for (const Case &c : cases) {
        FileBuffer b;
        ASSERT_TRUE(b.Open(20000, 7, MString(), true)) << c.what;
        for (const auto &batch : c.batches) {
            std::vector<double> t, v;
            for (auto [time, value] : batch)
                t.push_back(time), v.push_back(value);
            ASSERT_TRUE(b.Store(v.data(), t.data(), static_cast<int>(t.size()), 3)) << c.what;
        }
        std::vector<double> kept;
        for (const Record &r : RecordsOf(b, 3))
            kept.push_back(double{r.time});
        ASSERT_EQ(kept.size(), c.keptTimes.size()) << c.what;
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_NEAR(kept[i], c.keptTimes[i], 1e-12) << c.what;
    }
}

// An import from a database keeps every value that changes; the next use of the buffer thins again.
TEST(FileBuffer, DeadBandOfZeroKeepsEveryChangeUntilClosed)
{
    const std::vector<double> t{0, 0.001, 0.002, 0.003, 0.004, 0.005};
    // Multiples of 1/256 mV: a float holds them exactly, so a repeated value equals the one stored.
    const std::vector<double> v{0, 1 / 256.0, 1 / 256.0, 2 / 256.0, 3 / 256.0, 4 / 256.0};
    auto keptCount = [&](bool zero) {
        FileBuffer b;
        EXPECT_TRUE(b.Open(20000, 7, MString(), true));
        if (zero)
            b.SetDeadBand(0);
        EXPECT_TRUE(b.Store(v.data(), t.data(), static_cast<int>(t.size()), 0));
        return RecordsOf(b, 0).size();
    };
    // Equal neighbours need one record: the held value reads back the same.
    EXPECT_EQ(keptCount(true), 5u);
    EXPECT_EQ(keptCount(false), 3u) << "first, the step past 0.01 mV, and the batch's last";

    FileBuffer b;
    ASSERT_TRUE(b.Open(20000, 7, MString(), true));
    b.SetDeadBand(0);
    b.Close();
    ASSERT_TRUE(b.Open(20000, 7, MString(), true));
    ASSERT_TRUE(b.Store(v.data(), t.data(), static_cast<int>(t.size()), 0));
    EXPECT_EQ(RecordsOf(b, 0).size(), 3u) << "closing brings the usual dead band back";
}

TEST(FileBuffer, EveryChannelKeepsItsFirstSampleAndTimesStartThere)
{
    // Leads II and III arrive with the same times, as the live path stores them; the chest channel
    // starts a little before the record does and a little after.
    FileBuffer b;
    ASSERT_TRUE(b.Open(100000, 7, MString(), true));
    const double t[3] = {7.25, 7.26, 7.27}, v[3] = {0.5, 0.5, 0.5};
    const double early[3] = {7.2, 7.25, 7.3};
    const double late[2] = {7.255, 7.265};
    ASSERT_TRUE(b.Store(v, t, 1, 0));
    EXPECT_TRUE(b.ChannelHasRecords(0)) << "a sample at time 0 is a record";
    ASSERT_TRUE(b.Store(v + 1, t + 1, 2, 0));
    ASSERT_TRUE(b.Store(v, t, 3, 1));
    ASSERT_TRUE(b.Store(v, early, 3, 6));
    ASSERT_TRUE(b.Store(v, late, 2, 5));
    EXPECT_EQ(b.StartTime(), 7.25);
    EXPECT_EQ(b.FirstTime(), 0.0);
    EXPECT_NEAR(b.LastTime(), 0.05, 1e-12);

    struct Expected {
        int channel;
        std::vector<double> times;
    };
    const Expected expected[] = {
        {0, {0.0, 0.01, 0.02}}, // each batch's first sample is kept
        {1, {0.0, 0.02}},
        {6, {0.0, 0.05}}, // the sample before the record's start is not part of it
        {5, {0.005, 0.015}},
    };
    for (const Expected &e : expected) {
        std::vector<double> times;
        for (const Record &r : RecordsOf(b, e.channel))
            times.push_back(double{r.time});
        ASSERT_EQ(times.size(), e.times.size()) << "channel " << e.channel;
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], e.times[i], 1e-12) << "channel " << e.channel;
    }
}

TEST(FileBuffer, ConstantSignalKeepsBatchEndsAndOneRecordPerTenthOfASecond)
{
    FileBuffer b;
    b.Open(100000, 7, MString(), true);
    // 1024 Hz so the times are exact; 0.1 s is crossed after 103 samples.
    for (int batch = 0; batch < 4; ++batch) {
        std::vector<double> v(512, 0.25), t(512);
        for (int i = 0; i < 512; ++i)
            t[static_cast<size_t>(i)] = (batch * 512 + i) / 1024.0;
        ASSERT_TRUE(b.Store(v.data(), t.data(), 512, 0));
    }
    // Samples 0, 103, 206, 309, 412, 511 and the same pattern from each batch's first sample.
    const auto kept = RecordsOf(b, 0);
    ASSERT_EQ(kept.size(), 24u);
    EXPECT_DOUBLE_EQ(kept[0].time, 0.0);
    EXPECT_DOUBLE_EQ(kept[1].time, 103 / 1024.0);
    EXPECT_DOUBLE_EQ(kept[5].time, 511 / 1024.0);
    EXPECT_DOUBLE_EQ(kept[6].time, 512 / 1024.0);
    EXPECT_DOUBLE_EQ(kept[7].time, 615 / 1024.0);
    EXPECT_DOUBLE_EQ(kept.back().time, 2047 / 1024.0);
    EXPECT_DOUBLE_EQ(b.LastTime(), 2047 / 1024.0);
    EXPECT_DOUBLE_EQ(b.FirstTime(), 0.0);
}

TEST(FileBuffer, StoreRefusals)
{
    FileBuffer b;
    const double v[2] = {1, 2}, t[2] = {0, 1};
    EXPECT_FALSE(b.Store(v, t, 2, 0)) << "not open";
    b.Open(10000, 7, MString(), true);
    EXPECT_EQ(b.WindowCapacity(), 9984);
    EXPECT_FALSE(b.Store(v, t, 2, 7));
    EXPECT_FALSE(b.Store(v, t, 2, -1));
    EXPECT_FALSE(b.Store(v, t, -1, 0));
    std::vector<double> many(800, 0.0);
    EXPECT_FALSE(b.Store(many.data(), many.data(), 800, 0)) << "a batch larger than the window";
    EXPECT_TRUE(b.Store(v, t, 0, 0));
    b.Open(50, 7, MString(), false);
    EXPECT_FALSE(b.Store(v, t, 2, 0)) << "read mode";
}

TEST(FileBuffer, WindowWithoutFileKeepsTheNewestRecords)
{
    FileBuffer b;
    b.Open(10000, 7, MString(), true);
    StoreSaw(b, 1, 1000, 5, 100);
    const auto kept = RecordsOf(b, 1);
    ASSERT_FALSE(kept.empty());
    EXPECT_LT(kept.size(), 768u);
    EXPECT_NEAR(kept.back().time, 4.999, 1e-9);
    for (size_t i = 1; i < kept.size(); ++i)
        ASSERT_NEAR(kept[i].time - kept[i - 1].time, 0.001, 1e-9);
}

TEST(FileBuffer, RoundTripThroughAFileAndSearchBothWays)
{
    TempDir dir;
    const std::string path = dir.File("rec.cardio");
    {
        FileBuffer w;
        ASSERT_TRUE(w.Open(10000, 7, PathOf(path), true));
        // Interleaved channels in batches, as the live path stores them; many window flushes.
        for (int part = 0; part < 30; ++part) {
            StoreSaw(w, 0, 1000, 0.5, 100, part * 0.5);
            StoreSaw(w, 1, 1000, 0.5, 100, part * 0.5);
        }
        w.Close();
    }
    const auto bytes = ReadWholeFile(path);
    ASSERT_EQ((bytes.size() - 4) % 13, 0u);
    EXPECT_EQ(bytes[0] | bytes[1] | bytes[2] | bytes[3], 0);

    FileBuffer r;
    ASSERT_TRUE(r.Open(10000, 7, PathOf(path), false));
    EXPECT_EQ(r.HeaderLength(), 0);
    EXPECT_EQ(r.FirstTime(), 0.0);
    EXPECT_NEAR(r.LastTime(), 14.999, 1e-9);
    const auto forward = RecordsOf(r, 1);
    EXPECT_EQ(forward.size(), 15000u);
    std::vector<Record> backward;
    CBData rec;
    while (r.PreviousRecordOfChannel(1, rec))
        backward.push_back(Unpacked(rec));
    ASSERT_EQ(backward.size(), forward.size());
    for (size_t i = 0; i < forward.size(); ++i)
        ASSERT_EQ(backward[backward.size() - 1 - i].time, forward[i].time);

    // Zero-order hold onto a grid between the samples, forwards through the file and back again.
    for (double from : {1.0, 9.0, 2.0, 13.5}) {
        std::vector<double> v(1000), t(1000);
        const int got = r.ReadChannel(1, from + 0.0005, from + 1.0005 - 0.001, 1000, v.data(), t.data());
        ASSERT_EQ(got, 1000) << from;
        for (int k = 0; k < got; ++k) {
            const int sample = static_cast<int>(std::lround((from + 0.001 * k) * 1000)) % 500;
            ASSERT_NEAR(v[static_cast<size_t>(k)], 1 + 0.02 * (sample % 50), 1e-6) << from << " " << k;
        }
    }
    EXPECT_TRUE(r.ChannelHasRecords(0));
    EXPECT_FALSE(r.ChannelHasRecords(6));
    std::vector<double> v(10), t(10);
    EXPECT_EQ(r.ReadChannel(6, 0, 1, 10, v.data(), t.data()), 0);
}

TEST(FileBuffer, ReadChannelEdges)
{
    FileBuffer b;
    b.Open(100000, 7, MString(), true);
    const double t0[2] = {0, 1.5}, v0[2] = {1, 1};
    b.Store(v0, t0, 2, 0); // the record starts here
    const double t[3] = {1, 2, 3}, v[3] = {5, 6, 7};
    b.Store(v, t, 3, 2);
    std::vector<double> out(20), at(20);

    // Before the channel's first record the read starts at that record.
    int got = b.ReadChannel(2, 0.0, 1.9, 20, out.data(), at.data());
    ASSERT_GT(got, 0);
    EXPECT_DOUBLE_EQ(at[0], 1.0);
    EXPECT_DOUBLE_EQ(out[0], 5.0);

    // Past the last record one point comes back.
    got = b.ReadChannel(2, 5, 6, 20, out.data(), at.data());
    EXPECT_EQ(got, 1);
    EXPECT_DOUBLE_EQ(out[0], 7.0);

    // Grid points exactly on a record still show the record before it; the read ends with the
    // channel's records.
    got = b.ReadChannel(2, 1, 3, 3, out.data(), at.data());
    ASSERT_EQ(got, 3);
    EXPECT_EQ(std::vector<double>(out.begin(), out.begin() + 3), (std::vector<double>{5, 5, 6}));

    for (auto [from, to, count] : {std::tuple{1.0, 1.0, 5}, {2.0, 1.0, 5}, {0.0, 1.0, 1}})
        EXPECT_EQ(b.ReadChannel(2, from, to, count, out.data(), at.data()), 0);
    EXPECT_EQ(b.ReadChannel(9, 0, 1, 5, out.data(), at.data()), 0);
}

TEST(FileBuffer, HeaderRewriteMovesRecords)
{
    TempDir dir;
    const std::string path = dir.File("h.cardio");
    FileBuffer w;
    ASSERT_TRUE(w.Open(10000, 7, PathOf(path), true));
    StoreSaw(w, 0, 1000, 3, 100);
    const std::vector<uint8_t> h100(100, 0xAB), h60(60, 0xCD), h200(200, 0xEF);
    ASSERT_TRUE(w.WriteHeader(h100.data(), 100));
    StoreSaw(w, 0, 1000, 1, 100, 3.0);
    w.Close();
    const auto before = ReadWholeFile(path);
    const auto records = RecordsInFile(before, 104);
    ASSERT_EQ(records.size(), 4000u);

    FileBuffer r;
    ASSERT_TRUE(r.Open(10000, 7, PathOf(path), false));
    ASSERT_EQ(r.HeaderLength(), 100);
    std::vector<uint8_t> head(100);
    ASSERT_TRUE(r.ReadHeader(head.data(), 100));
    EXPECT_EQ(head, h100);
    EXPECT_FALSE(r.ReadHeader(head.data(), 101));

    ASSERT_TRUE(r.WriteHeader(h60.data(), 60));
    auto after = ReadWholeFile(path);
    EXPECT_EQ(after.size(), before.size() - 40);
    EXPECT_TRUE(std::equal(before.begin() + 104, before.end(), after.begin() + 64));
    EXPECT_EQ(RecordsOf(r, 0).size(), records.size()) << "the open buffer still finds every record";

    ASSERT_TRUE(r.WriteHeader(h200.data(), 200));
    after = ReadWholeFile(path);
    EXPECT_EQ(after.size(), before.size() + 100);
    EXPECT_TRUE(std::equal(before.begin() + 104, before.end(), after.begin() + 204));
    EXPECT_EQ(after[4], 0xEF);
    EXPECT_EQ(after[203], 0xEF);
    EXPECT_NEAR(r.LastTime(), 3.999, 1e-9);
}

TEST(FileBuffer, RecordingAgainLeavesOnlyTheNewSamples)
{
    TempDir dir;
    const std::string path = dir.File("again.cardio");
    FileBuffer w;
    ASSERT_TRUE(w.Open(10000, 7, PathOf(path), true));
    StoreSaw(w, 0, 1000, 10, 100);
    const std::vector<uint8_t> header(30, 1);
    ASSERT_TRUE(w.WriteHeader(header.data(), 30));
    w.Rewind();
    StoreSaw(w, 0, 1000, 0.5, 100, 100.0);
    w.Close();
    const auto bytes = ReadWholeFile(path);
    const auto records = RecordsInFile(bytes, 34);
    EXPECT_EQ(records.size(), 500u);
    EXPECT_EQ((bytes.size() - 34) % 13, 0u);
    EXPECT_EQ(records.front().time, 0.0) << "times restart after the rewind";
}

TEST(FileBuffer, FlushPutsTheWholeRecordOnDiskAndKeepsWriting)
{
    TempDir dir;
    const std::string path = dir.File("flush.cardio");
    FileBuffer w;
    ASSERT_TRUE(w.Open(10000, 7, PathOf(path), true));
    const std::vector<uint8_t> header(20, 7);
    ASSERT_TRUE(w.WriteHeader(header.data(), 20));
    StoreSaw(w, 0, 1000, 3, 100); // more than the window: part of it went to the file already
    ASSERT_TRUE(w.Flush());
    const auto flushed = RecordsInFile(ReadWholeFile(path), 24);
    ASSERT_EQ(flushed.size(), 3000u);
    EXPECT_NEAR(flushed.back().time, 2.999, 1e-9);
    // Writing on after a flush neither repeats nor loses a record, and a header rewrite moves them all.
    StoreSaw(w, 0, 1000, 1, 100, 3.0);
    ASSERT_TRUE(w.WriteHeader(header.data(), 10));
    ASSERT_TRUE(w.Flush());
    w.Close();
    const auto records = RecordsInFile(ReadWholeFile(path), 14);
    ASSERT_EQ(records.size(), 4000u);
    for (size_t i = 1; i < records.size(); ++i)
        ASSERT_NEAR(records[i].time - records[i - 1].time, 0.001, 1e-9) << i;

    FileBuffer reader;
    EXPECT_FALSE(reader.Flush()) << "nothing to write in read mode";
}

TEST(FileBuffer, TimeLimitEndsARecordingOfSetLength)
{
    FileBuffer w;
    ASSERT_TRUE(w.Open(100000, 7, MString(), true));
    w.SetTimeLimit(1.5);
    StoreSaw(w, 0, 1000, 3, 400); // the batch across the limit keeps its last sample within it
    EXPECT_NEAR(w.LastTime(), 1.5, 1e-9);
    const auto records = RecordsOf(w, 0);
    ASSERT_FALSE(records.empty());
    EXPECT_NEAR(records.back().time, 1.5, 1e-9);
    w.Rewind();
    StoreSaw(w, 0, 1000, 3, 400, 10.0);
    EXPECT_NEAR(w.LastTime(), 1.5, 1e-9) << "the limit outlives a rewind";
}

TEST(FileBuffer, DamagedFilesReadWithoutHarm)
{
    TempDir dir;
    CBData good[2] = {{0, 1.5f, 0.25}, {0, 2.5f, 0.5}};
    std::vector<uint8_t> records(26);
    std::memcpy(records.data(), good, 26);

    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        int headerLength;
        double lastTime;
    };
    auto with = [&](std::vector<uint8_t> head, std::vector<uint8_t> tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    std::vector<uint8_t> torn = records;
    torn.resize(20);
    const Case cases[] = {
        {"header length beyond the file", with({0xE8, 0x03, 0, 0}, records), 0, 0.5},
        {"torn last record", with({0, 0, 0, 0}, torn), 0, 0.25},
        {"two bytes", {1, 2}, 0, 0},
        {"empty", {}, 0, 0},
        {"header only", with({3, 0, 0, 0}, {9, 9, 9}), 3, 0},
    };
    for (const Case &c : cases) {
        const std::string path = dir.File("damaged.cardio");
        WriteWholeFile(path, c.bytes);
        FileBuffer b;
        b.Open(10000, 14, PathOf(path), false);
        EXPECT_EQ(b.HeaderLength(), c.headerLength) << c.what;
        EXPECT_EQ(b.LastTime(), c.lastTime) << c.what;
        std::vector<double> v(50), t(50);
        for (int ch = 0; ch < 14; ++ch)
            b.ReadChannel(ch, 0, 1, 50, v.data(), t.data());
    }

    // Garbage of every size: channels out of range, NaN times, anything.
    std::mt19937 rng(11);
    for (int k = 0; k < 40; ++k) {
        std::vector<uint8_t> junk(static_cast<size_t>(rng() % 3000));
        for (auto &byte : junk)
            byte = static_cast<uint8_t>(rng());
        const std::string path = dir.File("junk.cardio");
        WriteWholeFile(path, junk);
        FileBuffer b;
        b.Open(10000, 14, PathOf(path), false);
        std::vector<double> v(64), t(64);
        for (int ch = 0; ch < 14; ++ch) {
            b.ReadChannel(ch, b.FirstTime(), b.LastTime(), 64, v.data(), t.data());
            b.ReadChannel(ch, -1e9, 1e9, 64, v.data(), t.data());
            b.ChannelHasRecords(ch);
        }
    }

    FileBuffer missing;
    EXPECT_FALSE(missing.Open(10000, 7, PathOf(dir.File("nope.cardio")), false));
    EXPECT_FALSE(missing.HasFile());
    EXPECT_EQ(missing.LastTime(), 0);
}

namespace {

// Whatever the flushes' cadence against the window's spills, the file holds each record once, in
// order, as soon as a flush returns: a copy of the file taken then is the whole record so far.
TEST(FileBuffer, FlushWritesWhatTheFileLacksOnce)
{
    for (int batchesPerFlush : {1, 3, 7, 50}) {
        SCOPED_TRACE(batchesPerFlush);
        TempDir dir;
        const std::string path = dir.File("f.cardio");
        FileBuffer w;
        ASSERT_TRUE(w.Open(10000, 7, PathOf(path), true)); // spills every 384 records
        const std::vector<uint8_t> header(20, 7);
        ASSERT_TRUE(w.WriteHeader(header.data(), 20));
        for (int batch = 0; batch < 50; ++batch) {
            StoreSaw(w, 0, 1000, 0.1, 100, batch * 0.1);
            if ((batch + 1) % batchesPerFlush != 0)
                continue;
            // As the processing pass does: into the file, and onto the disk every second time.
            ASSERT_TRUE(w.Flush(batch % 2 ? FileBuffer::FlushTo::System : FileBuffer::FlushTo::DiskSoon));
            const auto bytes = ReadWholeFile(path);
            ASSERT_EQ(bytes.size(), 24 + 13 * static_cast<size_t>(w.RecordCount()));
            const auto records = RecordsInFile(bytes, 24);
            ASSERT_EQ(records.size(), 100u * static_cast<size_t>(batch + 1));
            for (size_t i = 0; i < records.size(); ++i)
                ASSERT_NEAR(records[i].time, static_cast<double>(i) / 1000, 1e-9) << i;
        }
        EXPECT_FALSE(w.WriteFailed());
    }
}

// A write past a file size limit (as a full disk would refuse it) stops the writing, says why, and
// leaves a file that reads as every record that fitted. Done in a child process, the only one the
// limit binds.
TEST(FileBuffer, AFailedWriteStopsTheWritingAndKeepsWhatFitted)
{
    TempDir dir;
    const std::string path = dir.File("full.cardio");
    constexpr rlim_t kLimit = 24 + 13 * 1000 + 6; // a thousand records and a torn one
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{kLimit, kLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);
        FileBuffer w;
        const std::vector<uint8_t> header(20, 7);
        if (!w.Open(10000, 7, PathOf(path), true) || !w.WriteHeader(header.data(), 20))
            ::_exit(2);
        std::vector<double> t(100), v(100);
        bool failed = false;
        for (int batch = 0; batch < 30; ++batch) {
            for (int i = 0; i < 100; ++i)
                t[static_cast<size_t>(i)] = (batch * 100 + i) / 1000.0, v[static_cast<size_t>(i)] = 0.02 * (i % 50);
            w.Store(v.data(), t.data(), 100, 0);
            const bool flushed = w.Flush();
            failed = failed || !flushed;
            if (flushed == w.WriteFailed())
                ::_exit(3); // a flush that fails says so, one that works does not
        }
        const bool said = !w.WriteError().IsEmpty();
        w.Close();
        ::_exit(failed && said && w.WriteFailed() ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    const auto bytes = ReadWholeFile(path);
    EXPECT_EQ(bytes.size(), kLimit) << "the file is written up to the limit";
    FileBuffer r;
    ASSERT_TRUE(r.Open(10000, 7, PathOf(path), false));
    EXPECT_EQ(r.HeaderLength(), 20);
    EXPECT_EQ(r.RecordCount(), 1000) << "the torn record is left out";
    const auto records = RecordsOf(r, 0);
    ASSERT_EQ(records.size(), 1000u);
    for (size_t i = 0; i < records.size(); ++i)
        ASSERT_NEAR(records[i].time, static_cast<double>(i) / 1000, 1e-9) << i;
}

// A header of another length replaces the file through a copy renamed over it: nothing is left
// beside it, and a file reached through a link stays behind its link.
TEST(FileBuffer, HeaderRewriteReplacesTheFileAndNotItsLink)
{
    TempDir dir;
    const std::string target = dir.File("target.cardio"), link = dir.File("link.cardio");
    {
        FileBuffer w;
        ASSERT_TRUE(w.Open(10000, 7, PathOf(target), true));
        StoreSaw(w, 0, 1000, 2, 100);
    }
    std::filesystem::create_symlink(target, link);
    FileBuffer r;
    ASSERT_TRUE(r.Open(10000, 7, PathOf(link), false));
    const std::vector<uint8_t> header(50, 9);
    ASSERT_TRUE(r.WriteHeader(header.data(), 50));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    const auto bytes = ReadWholeFile(target);
    ASSERT_EQ(bytes.size(), 54u + 2000 * 13);
    EXPECT_EQ(RecordsInFile(bytes, 54).size(), 2000u);
    EXPECT_EQ(RecordsOf(r, 0).size(), 2000u);
    size_t files = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, 2u) << "no temporary copy is left";
}

} // namespace

// Reading channels together gives, point for point, what reading each on its own gives: through a
// small window that must load both ways, on channels that start late, end early, thin out in the
// dead band or have no records at all, with stretches on, between, before and after the samples.
TEST(FileBuffer, ReadingChannelsTogetherGivesWhatEachGivesAlone)
{
    TempDir dir;
    const std::string path = dir.File("rec.cardio");
    {
        FileBuffer w;
        ASSERT_TRUE(w.Open(10000, 7, PathOf(path), true));
        std::mt19937 random(5);
        std::normal_distribution<double> gauss(0, 0.05);
        for (int part = 0; part < 40; ++part) {
            StoreSaw(w, 0, 360, 0.5, 90, part * 0.5);
            // Lead III in noise (some of it inside the dead band), from 1 s to 17 s.
            if (part >= 2 && part < 34) {
                std::vector<double> v, t;
                for (int i = 0; i < 180; ++i) {
                    t.push_back(part * 0.5 + i / 360.0);
                    v.push_back(gauss(random));
                }
                ASSERT_TRUE(w.Store(v.data(), t.data(), 180, 1));
            }
            // Channel 2: one sample a second.
            if (part % 2 == 0) {
                const double t = part * 0.5 + 0.25, v = part;
                ASSERT_TRUE(w.Store(&v, &t, 1, 2));
            }
            // Channel 4 at 3 kHz in runs longer than the window holds, every sample kept.
            if (part >= 4 && part < 12) {
                std::vector<double> v, t;
                for (int i = 0; i < 1500; ++i) {
                    t.push_back(part * 0.5 + i / 3000.0);
                    v.push_back((i % 7) * 0.1);
                }
                for (int at = 0; at < 1500; at += 500)
                    ASSERT_TRUE(w.Store(v.data() + at, t.data() + at, 500, 4));
            }
        }
        w.Close();
    }
    FileBuffer together, alone;
    ASSERT_TRUE(together.Open(10000, 7, PathOf(path), false));
    ASSERT_TRUE(alone.Open(10000, 7, PathOf(path), false));
    struct Case {
        double from, to;
        int count;
    };
    const Case cases[] = {{0, 10, 10000},   {9, 19, 10000},     {5.5, 5.6, 37},   {1, 17, 4000},
                          {18, 30, 500},    {-3, 2, 900},       {10, 1, 100},     {4, 5, 1},
                          {19.9, 25, 100},  {3.25, 4.25, 1000}, {12, 13.5, 1500}, {0.5, 19.99, 7000},
                          {2, 6, 4001},     {2.7, 3.1, 150},    {1.9, 6.3, 20000}};
    const int channels[5] = {0, 1, 2, 3, 4};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << ", " << c.count << " points");
        const size_t n = static_cast<size_t>(std::max(c.count, 1));
        std::vector<std::vector<double>> values(5, std::vector<double>(n)), times(values);
        double *v[5], *t[5];
        for (size_t k = 0; k < 5; ++k) {
            v[k] = values[k].data();
            t[k] = times[k].data();
        }
        int counts[5] = {-1, -1, -1, -1, -1};
        together.ReadChannels(channels, 5, c.from, c.to, c.count, v, t, counts);
        for (int k = 0; k < 5; ++k) {
            SCOPED_TRACE(testing::Message() << "channel " << k);
            // Alone, with the cursor left after the stretch and before it by an earlier read: a record
            // exactly at `from` (channel 0 has one on every 0.5 s) is held either way.
            for (const double cursorAt : {1e6, -1e6}) {
                SCOPED_TRACE(testing::Message() << "cursor left at " << cursorAt);
                std::vector<double> v1(n + 2), t1(n + 2);
                alone.ReadChannel(k, cursorAt, cursorAt + 1, 2, v1.data(), t1.data());
                const int got = alone.ReadChannel(k, c.from, c.to, c.count, v1.data(), t1.data());
                ASSERT_EQ(counts[k], got);
                for (int i = 0; i < got; ++i) {
                    ASSERT_EQ(values[static_cast<size_t>(k)][static_cast<size_t>(i)], v1[static_cast<size_t>(i)]) << i;
                    ASSERT_EQ(times[static_cast<size_t>(k)][static_cast<size_t>(i)], t1[static_cast<size_t>(i)]) << i;
                }
            }
        }
    }
}

TEST(FileBuffer, ReadingStopsAtTheFirstRecordThatCannotBelong)
{
    TempDir dir;
    auto record = [](uint8_t channel, float value, double time) {
        std::vector<uint8_t> bytes(FileBuffer::kRecordSize);
        const CBData r{channel, value, time};
        std::memcpy(bytes.data(), &r, bytes.size());
        return bytes;
    };
    // 3 s of two channels at 100 Hz behind a 3-byte header.
    std::vector<uint8_t> good = {3, 0, 0, 0, 'a', 'b', 'c'};
    for (int i = 0; i <= 300; ++i)
        for (uint8_t channel : {0, 1}) {
            const auto r = record(channel, static_cast<float>(std::sin(i * 0.1)), i * 0.01);
            good.insert(good.end(), r.begin(), r.end());
        }
    auto then = [&](std::vector<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> bytes = good;
        for (const auto &p : parts)
            bytes.insert(bytes.end(), p.begin(), p.end());
        return bytes;
    };
    const std::vector<uint8_t> later = record(0, 1, 3.5), zeros(13 * 5000, 0);
    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
        int64_t damaged;
    } cases[] = {
        {"intact", good, 0},
        {"a torn last record", then({{1, 2, 3, 4, 5, 6}}), 0},
        {"a zero tail longer than the look at the end", then({zeros}), 13 * 5000},
        {"one zero record", then({record(0, 0, 0)}), 13},
        {"a channel out of range", then({record(200, 1, 3.5), later}), 26},
        {"a time that goes backwards", then({record(1, 1, 2.0), later}), 26},
        {"a time that jumps by more than an hour", then({record(0, 1, 3.0 + 3601), later}), 26},
        {"a value that is not a number", then({record(0, std::nanf(""), 3.5), later}), 26},
        {"an infinite time", then({record(0, 1, HUGE_VAL), later}), 26},
    };
    for (const auto &c : cases) {
        const std::string path = dir.File("tail.cardio");
        WriteWholeFile(path, c.bytes);
        FileBuffer b;
        ASSERT_TRUE(b.Open(10000, 14, PathOf(path), false)) << c.what;
        EXPECT_EQ(b.DamagedTailBytes(), c.damaged) << c.what;
        EXPECT_DOUBLE_EQ(b.LastTime(), 3.0) << c.what;
        EXPECT_EQ(b.RecordCount(), 602) << c.what;
        EXPECT_EQ(RecordsOf(b, 0).size(), 301u) << c.what;
    }
}
