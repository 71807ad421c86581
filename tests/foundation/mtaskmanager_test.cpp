/*
 * Tests the task scheduler. Tasks register with an MTmCore through an MTaskManager handle. The
 * core's RunNext runs due entries against the clock function it was built with.
 * TaskTimerDriver::Tick drives the core repeatedly, logging exceptions and pumping messages.
 * SimulatedScheduler gives the core a clock read from a plain field, so every expected time below
 * is exact. CallbackTask ties registration to object lifetime, so each test's tasks leave the core
 * when they go out of scope.
 */
#include "foundation/mtaskmanager.h"
#include "foundation/mtasktimer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A scheduler on a clock the test moves by hand.
struct SimulatedScheduler {
    double nowMs = 0;
    // The lambda captures this, so a SimulatedScheduler must stay where it was built; a copy's
    // core would still read the original's nowMs.
    std::shared_ptr<MTmCore> core = std::make_shared<MTmCore>([this] { return nowMs; });
    MTaskManager Handle() { return MTaskManager(core); }
};

class CallbackTask : public MTaskBase {
public:
    // Registers with the given divider and period before the constructor returns; body_ is already
    // set by then, since members initialise before the constructor body runs.
    CallbackTask(MTaskManager manager, float periodMs, std::function<void(CallbackTask &)> body, int divider = 0)
        : MTaskBase(std::move(manager)), body_(std::move(body))
    {
        TaskManager().AddTask(this, divider, periodMs);
    }
    // Unregistering here means a task object never outlives its entry in the core.
    ~CallbackTask() override { TaskManager().RemoveTask(this); }
    void Run() override { body_(*this); }

private:
    std::function<void(CallbackTask &)> body_;
};

TEST(TaskManager, PeriodicTasksKeepTheirCadence)
{
    SimulatedScheduler s;
    std::vector<double> fast, slow;
    CallbackTask fastTask(s.Handle(), 30, [&](CallbackTask &) { fast.push_back(s.nowMs); });
    CallbackTask slowTask(s.Handle(), 500, [&](CallbackTask &) { slow.push_back(s.nowMs); });
    TaskTimerDriver driver(s.Handle());
    // Ticks every 5 ms over ten simulated seconds, so each due time is seen within 5 ms.
    for (s.nowMs = 0; s.nowMs <= 10000; s.nowMs += 5)
        driver.Tick();

    // Both tasks share the ticks, yet neither may drift: slow runs sit at exact multiples of 500
    // ms from the first, and fast runs are exactly 30 ms apart.
    ASSERT_EQ(slow.size(), 20u);
    for (std::size_t i = 0; i < slow.size(); ++i)
        EXPECT_EQ(slow[i], slow[0] + 500.0 * static_cast<double>(i)) << i;
    ASSERT_GT(fast.size(), 300u);
    for (std::size_t i = 1; i < fast.size(); ++i)
        EXPECT_EQ(fast[i] - fast[i - 1], 30.0) << i;
}

TEST(TaskManager, TaskThatFellBehindCatchesUpAtMostOneSecond)
{
    SimulatedScheduler s;
    int runs = 0;
    CallbackTask task(s.Handle(), 100, [&](CallbackTask &) { ++runs; });
    for (s.nowMs = 0; s.nowMs <= 1000; s.nowMs += 5)
        s.core->RunNext();
    // After the warm-up loop nowMs is 1005, and the entry is due later still.
    const double lastNext = s.core->Entry(0).next;
    ASSERT_GT(lastNext, s.nowMs);

    s.nowMs = lastNext + 5000; // the main thread was blocked for five seconds
    runs = 0;
    // Worked through: with now = lastNext + 5000, the first run sets next to now - 900, which is
    // one second behind plus one period, so five missed seconds shrink to one.
    ASSERT_TRUE(s.core->RunNext());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(s.core->Entry(0).next, s.nowMs - 1000 + 100);
    // Further runs step next by 100 through now - 800 … now - 100 up to now, giving ten runs in
    // all; an entry whose next equals the clock is not run, which ends the loop.
    while (s.core->RunNext()) {
    }
    EXPECT_EQ(runs, 10); // one second's worth of 100 ms periods, then back on cadence
    EXPECT_EQ(s.core->Entry(0).next, s.nowMs);
}

TEST(TaskManager, TaskRemovingItselfStaysMarkedUntilTheCursorComesBack)
{
    SimulatedScheduler s;
    std::vector<std::string> ran;
    CallbackTask a(s.Handle(), 0, [&](CallbackTask &self) {
        ran.emplace_back("a");
        self.TaskManager().RemoveTask(&self);
    });
    CallbackTask b(s.Handle(), 0, [&](CallbackTask &) { ran.emplace_back("b"); });

    struct Step {
        const char *ran; // "" = no task ran
        int countAfter;
    };
    // The steps show the cursor reaching b before a. After a removes itself the count stays 2
    // until the cursor returns to its slot. There RunNext acts (returns true) by dropping it
    // without running anything, and from then on only b runs.
    const Step steps[] = {{"b", 2}, {"a", 2}, {"b", 2}, {"", 1}, {"b", 1}, {"b", 1}};
    for (const Step &step : steps) {
        ran.clear();
        EXPECT_TRUE(s.core->RunNext());
        EXPECT_EQ(ran.empty() ? std::string() : ran.front(), step.ran);
        EXPECT_EQ(s.core->Count(), step.countAfter);
    }
}

TEST(TaskManager, UnperiodicTaskWithDividerRunsOnEveryThirdPass)
{
    SimulatedScheduler s;
    std::vector<int> passes;
    CallbackTask task(s.Handle(), 0, [&](CallbackTask &) { passes.push_back(s.core->Pass()); }, 3);
    int acted = 0;
    for (int i = 0; i < 30; ++i)
        acted += s.core->RunNext() ? 1 : 0;
    // Only ten of the thirty RunNext calls act, each on a pass divisible by 3, so RunNext returns
    // false on the other passes.
    EXPECT_EQ(acted, 10);
    ASSERT_EQ(passes.size(), 10u);
    for (int pass : passes)
        EXPECT_EQ(pass % 3, 0) << pass;
}

TEST(TaskManager, NoEntriesOrNothingDueActsOnNothing)
{
    SimulatedScheduler s;
    // An empty core has nothing to act on.
    EXPECT_FALSE(s.core->RunNext());
    CallbackTask task(s.Handle(), 1000, [](CallbackTask &) {});
    s.nowMs = 5; // registered at 0, due after 10
    EXPECT_FALSE(s.core->RunNext());
    s.core->RemoveTask(nullptr); // not registered: only resets the cursor
    EXPECT_EQ(s.core->Count(), 1);
}

TEST(TaskTimerDriver, ExceptionIsLoggedAndTheOtherTasksKeepRunning)
{
    SimulatedScheduler s;
    int good = 0;
    CallbackTask bad(s.Handle(), 0, [](CallbackTask &) { throw std::runtime_error("broken task"); });
    CallbackTask fine(s.Handle(), 0, [&](CallbackTask &) { ++good; });
    std::vector<std::string> log;
    TaskTimerDriver driver(s.Handle(), [&](const std::string &line) { log.push_back(line); });
    for (int i = 0; i < 5; ++i)
        driver.Tick();
    // Both tasks have period 0. Fifteen good runs and fifteen log lines over five ticks mean each
    // Tick made six runs, half of them the throwing task, and no throw ended the loop.
    EXPECT_EQ(good, 15);
    ASSERT_EQ(log.size(), 15u);
    for (const auto &line : log)
        EXPECT_EQ(line, "OOPS! Exception in TaskManTimerTimer!");
    // Running() is false once Tick has returned, even after exceptions.
    EXPECT_FALSE(driver.Running());
}

TEST(TaskTimerDriver, PumpsMessagesAfterEveryThirdRunAndIgnoresReentry)
{
    SimulatedScheduler s;
    std::string trace;
    CallbackTask task(s.Handle(), 0, [&](CallbackTask &) { trace += 'r'; });
    TaskTimerDriver *self = nullptr;
    TaskTimerDriver driver(s.Handle(), {}, [&] {
        trace += 'p';
        self->Tick(); // a timer event delivered while pumping
    });
    self = &driver;
    driver.Tick();
    // The trace reads as three runs and a pump, three more runs and a pump, then a final pump; the
    // Tick called from inside each pump added no runs.
    EXPECT_EQ(trace, "rrrprrrpp");
}

TEST(TaskManager, DefaultHandlesShareOneCoreThatGoesWithTheLast)
{
    {
        MTaskManager a;
        MTaskManager b;
        // Default-constructed handles share one core, so a task registered through a is counted
        // through b.
        EXPECT_EQ(&a.Core(), &b.Core());
        CallbackTask task(a, 0, [](CallbackTask &) {});
        EXPECT_EQ(b.Core().Count(), 1);
    }
    MTaskManager c;
    // The task's destructor has already removed its entry, so this zero also follows from
    // CallbackTask's own cleanup.
    EXPECT_EQ(c.Core().Count(), 0);
    SimulatedScheduler s;
    // A handle built from an explicit core does not join the shared default core.
    EXPECT_NE(&s.Handle().Core(), &c.Core());
}

} // namespace
