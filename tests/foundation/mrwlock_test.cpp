/*
 * Checks the reader-writer lock MCriticalSectionRW: shared reading, exclusive writing, re-entry
 * and upgrade by a thread already inside, and dropping holdings left by threads that have ended.
 * Apply turns each Op into one lock call with a number of attempts, where zero means no waiting.
 * OtherThread performs ops on a separate thread and either keeps that thread alive until destroyed
 * or lets it end first. The parametrised cases try one immediate request after such a setup. The
 * timed tests use HolderCount and WriterCount to see who is registered, and record events to check
 * the order of entry.
 */
#include "foundation/mrwlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kLongWait = 60000; // attempts, i.e. milliseconds: only a broken lock waits this long

enum class Op { Read, Write, LeaveRead, LeaveWrite };

// The Leave ops report success because the lock calls return nothing. The trailing return is
// reached only for a value outside the enum.
bool Apply(MCriticalSectionRW &lock, Op op, int attempts = 0)
{
    switch (op) {
    case Op::Read:
        return lock.EnterRead(attempts);
    case Op::Write:
        return lock.EnterWrite(attempts);
    case Op::LeaveRead:
        lock.LeaveRead();
        return true;
    case Op::LeaveWrite:
        lock.LeaveWrite();
        return true;
    }
    return false;
}

// Another thread that does some lock operations and then either keeps what it holds until released
// or ends at once.
class OtherThread {
public:
    // The constructor returns only after the ops have run, so the caller sees their effect. With
    // exits set it also joins, which leaves a thread that has ended still holding whatever it
    // took.
    OtherThread(MCriticalSectionRW &lock, std::vector<Op> ops, bool exits)
    {
        std::promise<void> ready;
        auto readyFuture = ready.get_future();
        // The lambda reaches release_ through this, so release_ is declared before thread_ and
        // already exists when the thread starts.
        thread_ = std::thread([&lock, ops, exits, this, ready = std::move(ready)]() mutable {
            for (Op op : ops)
                Apply(lock, op);
            ready.set_value();
            if (!exits)
                release_.get_future().wait();
        });
        readyFuture.wait();
        if (exits)
            thread_.join();
    }
    // Releasing before the join matters: a thread kept alive waits on release_ and would otherwise
    // never end.
    ~OtherThread()
    {
        if (thread_.joinable()) {
            release_.set_value();
            thread_.join();
        }
    }

private:
    std::promise<void> release_;
    std::thread thread_;
};

struct ImmediateCase {
    const char *name;
    std::vector<Op> other; // done first, on another thread
    bool otherExits;       // that thread ends while still holding what it took
    std::vector<Op> mine;  // then on this thread
    Op attempt;            // then this, with no waiting at all
    // Whether the final attempt is expected to succeed.
    bool granted;
};

// The last three cases show that the entries of an ended thread are dropped, so its read or write
// no longer blocks. The balanced sequence shows that each Enter needs its own Leave before the
// lock is free again.
const ImmediateCase kImmediateCases[] = {
    {"free lock, read", {}, false, {}, Op::Read, true},
    {"free lock, write", {}, false, {}, Op::Write, true},
    {"other reads, read", {Op::Read}, false, {}, Op::Read, true},
    {"other reads, write", {Op::Read}, false, {}, Op::Write, false},
    {"other writes, read", {Op::Write}, false, {}, Op::Read, false},
    {"other writes, write", {Op::Write}, false, {}, Op::Write, false},
    {"sole reader upgrades", {}, false, {Op::Read}, Op::Write, true},
    {"reader does not upgrade past another reader", {Op::Read}, false, {Op::Read}, Op::Write, false},
    {"writer re-enters read", {}, false, {Op::Write}, Op::Read, true},
    {"writer re-enters write", {}, false, {Op::Write}, Op::Write, true},
    {"read twice, write once, left three times",
     {Op::Read, Op::Read, Op::Write, Op::LeaveWrite, Op::LeaveRead, Op::LeaveRead}, false, {}, Op::Write, true},
    {"other left only part", {Op::Read, Op::Read, Op::LeaveRead}, false, {}, Op::Write, false},
    {"other ended holding read", {Op::Read}, true, {}, Op::Write, true},
    {"other ended holding write", {Op::Write}, true, {}, Op::Read, true},
    {"other ended holding write, write", {Op::Read, Op::Write}, true, {}, Op::Write, true},
};

void PrintTo(const ImmediateCase &c, std::ostream *out) { *out << c.name; }

class RwLockImmediate : public testing::TestWithParam<ImmediateCase> {};

TEST_P(RwLockImmediate, GrantsOrRefusesWithoutWaiting)
{
    const ImmediateCase &c = GetParam();
    MCriticalSectionRW lock;
    OtherThread other(lock, c.other, c.otherExits);
    for (Op op : c.mine)
        Apply(lock, op);
    // The attempt uses zero attempts, so a refusal comes back at once instead of blocking the
    // test.
    EXPECT_EQ(Apply(lock, c.attempt), c.granted);
}

INSTANTIATE_TEST_SUITE_P(Cases, RwLockImmediate, testing::ValuesIn(kImmediateCases),
                         [](const testing::TestParamInfo<ImmediateCase> &info) {
                             std::string name;
                             for (const char *p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(RwLock, RefusedCallerIsStillRegisteredSoLeaveStaysBalanced)
{
    MCriticalSectionRW lock;
    {
        OtherThread reader(lock, {Op::Read}, false);
        // A refused write still leaves this thread counted as a holder next to the reader, so
        // LeaveWrite is still needed to bring HolderCount back to 1.
        EXPECT_FALSE(lock.EnterWrite(2));
        EXPECT_EQ(lock.HolderCount(), 2);
        lock.LeaveWrite();
        EXPECT_EQ(lock.HolderCount(), 1);
        EXPECT_EQ(lock.WriterCount(), 0);
    }
    // The other thread has ended; its entry goes at the next look.
    EXPECT_TRUE(lock.EnterWrite(0));
    lock.LeaveWrite();
}

TEST(RwLock, WaitingWriterHoldsBackNewReadersUntilItHasLeft)
{
    MCriticalSectionRW lock;
    std::mutex eventsMutex;
    std::vector<std::string> events;
    auto note = [&](const char *event) {
        std::lock_guard guard(eventsMutex);
        events.emplace_back(event);
    };

    // This thread reads first, so the writer below has to wait.
    ASSERT_TRUE(lock.EnterRead(0));
    std::thread writer([&] {
        EXPECT_TRUE(lock.EnterWrite(kLongWait));
        note("writer in");
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // room for a wrongly admitted reader
        note("writer out");
        lock.LeaveWrite();
    });
    // WriterCount turning non-zero shows that the writer has registered its wait, so the reader
    // started next arrives behind a waiting writer.
    while (lock.WriterCount() == 0)
        std::this_thread::yield();
    std::thread reader([&] {
        EXPECT_TRUE(lock.EnterRead(kLongWait));
        note("reader in");
        lock.LeaveRead();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let the reader reach its wait
    note("first reader out");
    // Only after this leave can the writer enter. The reader that asked later must then wait until
    // the writer has left.
    lock.LeaveRead();
    writer.join();
    reader.join();
    EXPECT_EQ(events, (std::vector<std::string>{"first reader out", "writer in", "writer out", "reader in"}));
}

TEST(RwLock, WriterWaitEndsWhenTheReaderThreadEnds)
{
    MCriticalSectionRW lock;
    std::promise<void> entered, end;
    // The reader thread ends while holding its read, without calling LeaveRead.
    std::thread reader([&] {
        lock.EnterRead(0);
        entered.set_value();
        end.get_future().wait(); // ends without leaving
    });
    entered.get_future().wait();
    auto writer = std::async(std::launch::async, [&] { return lock.EnterWrite(kLongWait); });
    while (lock.WriterCount() == 0)
        std::this_thread::yield();
    end.set_value();
    reader.join();
    // The writer is granted once the reading thread is gone, and afterwards it is the only holder.
    EXPECT_TRUE(writer.get());
    EXPECT_EQ(lock.HolderCount(), 1);
}

TEST(RwLock, ScopedGuardsLeaveOnTheWayOut)
{
    MCriticalSectionRW lock;
    {
        // The write guard is taken by the sole reader, which is an upgrade. Leaving the scope must
        // undo both.
        MAutoLockR read(lock, 0);
        MAutoLockW write(lock, 0);
        EXPECT_TRUE(read.Acquired());
        EXPECT_TRUE(write.Acquired());
    }
    EXPECT_EQ(lock.HolderCount(), 0);
    EXPECT_EQ(lock.WriterCount(), 0);
}

} // namespace
