/*
 * Tests three byte containers. MStream is an in-memory buffer with size, capacity, position,
 * compression, and saving to or loading from file descriptors. MFileStream is a cached stream over
 * a descriptor. MQueue is a byte queue open at both ends and used from two threads. Inputs come
 * from pattern, which gives seeded pseudo-random bytes that barely compress, and from repetitive,
 * which repeats a short phrase and compresses well. Files live in a TempDir for each test and are
 * compared with what was written.
 */
#include "foundation/fileutils.h"
#include "foundation/mfilestream.h"
#include "foundation/mqueue.h"
#include "foundation/mstream.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

// The fixed seed makes the bytes the same on every run, so expected data can be regenerated.
std::vector<uint8_t> pattern(size_t length, unsigned seed = 1)
{
    std::vector<uint8_t> bytes(length);
    std::mt19937 rng(seed);
    for (auto &b : bytes)
        b = static_cast<uint8_t>(rng());
    return bytes;
}

std::vector<uint8_t> repetitive(size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>("settings tree "[i % 14]);
    return bytes;
}

// Copies only GetSize bytes, not the whole capacity.
std::vector<uint8_t> contents(MStream &s) { return std::vector<uint8_t>(s.Data(), s.Data() + s.GetSize()); }

TEST(MStreamTest, GrowsInStepsAndSeeksWithinCapacity)
{
    MStream s;
    // Seek is limited by capacity, not by size. With no buffer yet, even position 0 is refused.
    EXPECT_EQ(s.Seek(0), -1) << "a new stream has no capacity";
    EXPECT_EQ(s.GetPosition(), 0);

    const auto data = pattern(5000);
    // Capacity grows in steps of 4096: one byte takes a first step, and 5000 bytes need two steps,
    // 8192.
    ASSERT_TRUE(s.Write(data.data(), 1));
    EXPECT_EQ(s.Capacity(), 4096);
    ASSERT_TRUE(s.Write(data.data() + 1, 4999));
    EXPECT_EQ(s.Capacity(), 8192);
    EXPECT_EQ(s.GetSize(), 5000);
    // Any position below capacity is accepted, 8191 here with only 5000 bytes of data. Failed
    // seeks leave the position where it was.
    EXPECT_EQ(s.Seek(8191), 8191);
    EXPECT_EQ(s.Seek(8192), -1);
    EXPECT_EQ(s.Seek(-1), -1);
    EXPECT_EQ(s.GetPosition(), 8191);

    // Reads stop at the end of the data, not at the end of the capacity.
    ASSERT_EQ(s.Seek(4990), 4990);
    uint8_t out[64];
    // From 4990, only 10 of the 5000 data bytes remain.
    EXPECT_EQ(s.Read(out, 64), 10);
    EXPECT_EQ(s.Read(out, 64), 0);
    EXPECT_EQ(s.Read(out, -1), -1);
    EXPECT_FALSE(s.Write(nullptr, 5));
    EXPECT_FALSE(s.Write(out, -1));

    // SetSize sets the capacity exactly, rewinds to 0 and makes the new bytes readable, since 64
    // of them can be read.
    ASSERT_TRUE(s.SetSize(100));
    EXPECT_EQ(s.Capacity(), 100);
    EXPECT_EQ(s.GetPosition(), 0);
    EXPECT_EQ(s.Read(out, 64), 64);
    s.SetDataEnd(50);
    EXPECT_EQ(s.GetSize(), 50);
    s.SetDataEnd(100);
    EXPECT_EQ(s.GetSize(), 50) << "only an end below the capacity is taken";
}

TEST(MStreamTest, CompressAndExpand)
{
    // A 199-byte input stays uncompressed while 200 bytes of the same kind compress, so 200 is the
    // smallest input Compress packs. Random data is left uncompressed.
    const struct {
        const char *what;
        std::vector<uint8_t> data;
        bool compresses;
    } cases[] = {
        {"short", repetitive(199), false},
        {"random", pattern(10000), false},
        {"repetitive", repetitive(100000), true},
        {"just long enough", repetitive(200), true},
    };
    for (const auto &c : cases) {
        MStream s;
        ASSERT_TRUE(s.Write(c.data.data(), static_cast<int64_t>(c.data.size())));
        // A positive result is the packed size, which must be smaller than the input.
        const int64_t packed = s.Compress();
        EXPECT_EQ(packed > 0, c.compresses) << c.what;
        EXPECT_EQ(s.IsCompressed(), c.compresses) << c.what;
        if (packed > 0) {
            EXPECT_LT(packed, static_cast<int64_t>(c.data.size()));
        }
        // Expand returns the original size whether or not the stream had been compressed.
        EXPECT_EQ(s.Expand(), static_cast<int64_t>(c.data.size())) << c.what;
        EXPECT_EQ(contents(s), c.data) << c.what;
    }

    MStream damaged;
    const auto data = repetitive(5000);
    damaged.Write(data.data(), 5000);
    ASSERT_GT(damaged.Compress(), 0);
    // Flipping one bit in the packed bytes must make Expand fail with -1.
    damaged.Data()[20] ^= 1;
    EXPECT_EQ(damaged.Expand(), -1);
}

TEST(MStreamTest, HandlesCarryTheContainer)
{
    TempDir dir;
    const std::string path = dir.File("stream.bin");
    const auto data = repetitive(50000);
    {
        MStream s;
        s.Write(data.data(), static_cast<int64_t>(data.size()));
        FileHandle out(OpenForWriting(MString(path)));
        ASSERT_TRUE(out);
        // With true the data is saved compressed, so loading without expanding gives a compressed
        // stream.
        ASSERT_TRUE(s.SaveToHandle(out.Get(), true));
    }
    for (bool expand : {false, true}) {
        FileHandle in(OpenForReading(MString(path)));
        MStream s;
        ASSERT_TRUE(s.LoadFromHandle(in.Get(), expand));
        EXPECT_EQ(s.IsCompressed(), !expand);
        // Either way, the loaded stream is rewound to the start.
        EXPECT_EQ(s.GetPosition(), 0);
        if (expand) {
            EXPECT_EQ(contents(s), data);
        }
    }

    // A pipe has no size to check against: the length is trusted only as far as bytes arrive.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    FileHandle readEnd(fds[0]), writeEnd(fds[1]);
    const auto file = ReadWholeFile(path);
    ASSERT_EQ(::write(writeEnd.Get(), file.data(), file.size()), static_cast<ssize_t>(file.size()));
    writeEnd.Close();
    MStream piped;
    // The saved file's bytes fed through a pipe must load the same as they do from the file.
    ASSERT_TRUE(piped.LoadFromHandle(readEnd.Get(), true));
    EXPECT_EQ(contents(piped), data);

    ASSERT_EQ(::pipe(fds), 0);
    FileHandle shortRead(fds[0]), shortWrite(fds[1]);
    const uint8_t claim[] = {0x00, 0x00, 0x00, 0x40, 1, 2, 3}; // claims 1 GiB, brings 3 bytes
    ASSERT_EQ(::write(shortWrite.Get(), claim, sizeof claim), static_cast<ssize_t>(sizeof claim));
    shortWrite.Close();
    MStream truncated;
    // The length field asks for far more than the pipe holds, so loading fails when the bytes run
    // out.
    EXPECT_FALSE(truncated.LoadFromHandle(shortRead.Get(), true));
    // -1 is no descriptor, so saving fails.
    EXPECT_FALSE(truncated.SaveToHandle(-1, false));
}

class FileStreamTest : public ::testing::Test {
protected:
    TempDir dir;
    // Members initialise in declaration order, so dir already exists when the file path is built.
    std::string path = dir.File("data.bin");
};

TEST_F(FileStreamTest, SmallReadOnlyFileClampsSeeks)
{
    WriteWholeFile(path, pattern(100));
    FileHandle fd(OpenForReading(MString(path)));
    MFileStream s;
    ASSERT_TRUE(s.Attach(fd.Get(), true));
    EXPECT_EQ(s.GetSize(), 100);
    // Seeks on a read-only stream are clamped into 0..size and return where they landed.
    EXPECT_EQ(s.Seek(500), 100);
    EXPECT_EQ(s.Seek(-5), 0);
    uint8_t out[200];
    EXPECT_EQ(s.Read(out, 200), 100);
    EXPECT_EQ(s.Read(out, 10), 0);
    // A null buffer is an error, while a zero length simply reads nothing.
    EXPECT_EQ(s.Read(nullptr, 10), -1);
    EXPECT_EQ(s.Read(out, 0), 0);
    EXPECT_FALSE(s.Write(out, 1)) << "read-only";
    EXPECT_FALSE(s.Attach(-1, true));
    EXPECT_FALSE(s.IsAttached());
}

TEST_F(FileStreamTest, ManySmallWritesReachTheFile)
{
    std::vector<uint8_t> expected;
    {
        FileHandle fd(OpenForWriting(MString(path)));
        MFileStream s;
        ASSERT_TRUE(s.Attach(fd.Get(), false));
        // Null data and a zero length are both refused.
        EXPECT_FALSE(s.Write(nullptr, 3));
        EXPECT_FALSE(s.Write(expected.data(), 0));
        // 13-byte records past three cache fills, then one write bigger than the cache.
        for (int i = 0; i < 250000; ++i) {
            uint8_t record[13];
            for (int k = 0; k < 13; ++k)
                record[k] = static_cast<uint8_t>(i * 7 + k);
            // 250000 records of 13 bytes give 3,250,000 bytes, written through the cache a piece
            // at a time.
            ASSERT_TRUE(s.Write(record, 13));
            expected.insert(expected.end(), record, record + 13);
        }
        // One write larger than the whole cache checks the path for data that cannot fit in it.
        const auto big = pattern(MFileStream::kCacheSize + 10, 2);
        ASSERT_TRUE(s.Write(big.data(), static_cast<int64_t>(big.size())));
        expected.insert(expected.end(), big.begin(), big.end());
        EXPECT_EQ(s.GetSize(), static_cast<int64_t>(expected.size()));
        // Detach must flush what is still cached and leave the descriptor's offset just past the
        // last byte written.
        ASSERT_TRUE(s.Detach());
        EXPECT_EQ(::lseek(fd.Get(), 0, SEEK_CUR), static_cast<off_t>(expected.size()));
    }
    EXPECT_EQ(ReadWholeFile(path), expected);
}

TEST_F(FileStreamTest, ReadsAnywhereInALargeFile)
{
    // Three cache sizes plus a tail, so reads can land in several cache fills and at the short end
    // of the file.
    const auto data = pattern(3 * MFileStream::kCacheSize + 123, 3);
    WriteWholeFile(path, data);
    FileHandle fd(OpenForReading(MString(path)));
    MFileStream s;
    ASSERT_TRUE(s.Attach(fd.Get(), true));
    const int64_t size = static_cast<int64_t>(data.size());
    const struct {
        int64_t at, length, expected;
    } cases[] = {
        {0, 13, 13},
        {size - 5, 13, 5},
        {2000000, 13, 13},
        {10, 13, 13}, // behind the cache just filled
        {1500000, 600000, 600000}, // more than half the cache
        {100, MFileStream::kCacheSize + 1, MFileStream::kCacheSize + 1}, // bypasses the cache
        {size, 10, 0},
        {1048570, 20, 20}, // across a cache boundary
    };
    // The cases run in order against one stream, so each meets the cache the previous read left.
    // For example, the read at 10 comes after the cache was filled at 2000000.
    for (const auto &c : cases) {
        ASSERT_EQ(s.Seek(c.at), c.at);
        std::vector<uint8_t> out(static_cast<size_t>(c.length));
        ASSERT_EQ(s.Read(out.data(), c.length), c.expected) << c.at;
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + c.expected, data.begin() + c.at)) << c.at;
        // The position moves by what was actually read, so at the end of the file it stays at
        // size.
        EXPECT_EQ(s.GetPosition(), c.at + c.expected);
    }
}

TEST_F(FileStreamTest, WritesAndReadsInterleave)
{
    WriteWholeFile(path, pattern(50, 4));
    FileHandle fd(OpenForUpdate(MString(path)));
    MFileStream s;
    ASSERT_TRUE(s.Attach(fd.Get(), false));
    uint8_t head[10];
    // The read leaves the position at 10, so the patch covers bytes 10 to 12.
    ASSERT_EQ(s.Read(head, 10), 10);
    const uint8_t patch[] = {'x', 'y', 'z'};
    ASSERT_TRUE(s.Write(patch, 3)); // at 10
    ASSERT_EQ(s.Seek(8), 8);
    uint8_t around[6];
    // Reading from 8 sees the unflushed patch: around[2] is byte 10 and around[4] is byte 12.
    ASSERT_EQ(s.Read(around, 6), 6);
    EXPECT_EQ(around[2], 'x');
    EXPECT_EQ(around[4], 'z');
    // A writable stream may seek past its end. Writing there gives a size of 60 + 3 = 63, and the
    // gap from 50 to 59 reads back as zero bytes.
    ASSERT_EQ(s.Seek(60), 60); // past the end of a writable file
    ASSERT_TRUE(s.Write(patch, 3));
    EXPECT_EQ(s.GetSize(), 63);
    ASSERT_TRUE(s.Flush());
    const auto file = ReadWholeFile(path);
    ASSERT_EQ(file.size(), 63u);
    EXPECT_EQ(file[11], 'y');
    EXPECT_EQ(file[55], 0);
    EXPECT_EQ(file[62], 'z');
}

TEST(MQueueTest, PushPopAtBothEnds)
{
    MQueue q;
    const uint8_t abc[] = {'a', 'b', 'c'}, xy[] = {'x', 'y'};
    // Push adds at the back and Pop takes from the front unless false picks the other end. So xy
    // goes in front, giving "xyabc", and the first Pop takes c from the back.
    EXPECT_EQ(q.Push(abc, 3), 3);
    EXPECT_EQ(q.Push(xy, 2, false), 2);
    EXPECT_EQ(q.Size(), 5);
    uint8_t out[8] = {};
    EXPECT_EQ(q.Pop(out, 1, false), 1);
    EXPECT_EQ(out[0], 'c');
    EXPECT_EQ(q.Pop(out, 2), 2);
    EXPECT_EQ(std::string(out, out + 2), "xy");
    // A null buffer drops bytes, here the a.
    EXPECT_EQ(q.Pop(nullptr, 1), 1) << "discarding";
    // Only b remains, so a request for 8 returns 1.
    EXPECT_EQ(q.Pop(out, 8), 1);
    EXPECT_EQ(out[0], 'b');
    EXPECT_EQ(q.Pop(out, 8), 0);

    // Negative lengths, and null data on Push, are errors that return -1.
    EXPECT_EQ(q.Pop(out, -1), -1);
    EXPECT_EQ(q.Push(abc, -1), -1);
    EXPECT_EQ(q.Push(nullptr, 3), -1);
}

TEST(MQueueTest, CapacityFollowsTheContentAndTheCap)
{
    MQueue q;
    std::vector<uint8_t> chunk(MQueue::kMaxContent);
    // Capacity follows content in steps of 4096. 5000 bytes need 8192, and after 4000 are popped
    // the remaining 1000 fit in 4096.
    EXPECT_EQ(q.Push(chunk.data(), 5000), 5000);
    EXPECT_EQ(q.Capacity(), 8192);
    EXPECT_EQ(q.Pop(nullptr, 4000), 4000);
    EXPECT_EQ(q.Capacity(), 4096);
    // Clear empties the queue but keeps one step of capacity.
    q.Clear();
    EXPECT_EQ(q.Size(), 0);
    EXPECT_EQ(q.Capacity(), 4096);

    ASSERT_EQ(q.Push(chunk.data(), MQueue::kMaxContent), MQueue::kMaxContent);
    const uint8_t one = 1;
    // A full queue refuses any more at either end, and the refused push changes nothing.
    EXPECT_EQ(q.Push(&one, 1), -1);
    EXPECT_EQ(q.Push(&one, 1, false), -1);
    EXPECT_EQ(q.Size(), MQueue::kMaxContent);
}

TEST(MQueueTest, ThreadsHandBytesOverInOrder)
{
    MQueue q;
    constexpr int kTotal = 200000;
    // A chunk counts as sent only when Push takes all of it. Otherwise the producer yields and
    // tries the same chunk again.
    std::thread producer([&q] {
        for (int sent = 0; sent < kTotal;) {
            uint8_t chunk[97];
            const int n = std::min<int>(97, kTotal - sent);
            for (int i = 0; i < n; ++i)
                chunk[i] = static_cast<uint8_t>((sent + i) % 251);
            if (q.Push(chunk, n) == n)
                sent += n;
            else
                std::this_thread::yield();
        }
    });
    int received = 0;
    bool inOrder = true;
    while (received < kTotal) {
        uint8_t out[64];
        const int64_t n = q.Pop(out, 64);
        for (int64_t i = 0; i < n; ++i)
            inOrder = inOrder && out[i] == static_cast<uint8_t>((received + i) % 251);
        // Pop returns 0 on an empty queue, which the consumer treats as a signal to yield and
        // retry.
        received += static_cast<int>(n);
        if (n == 0)
            std::this_thread::yield();
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(q.Size(), 0);
}

} // namespace
