// The task timer lets the window's messages through between its tasks, so a close (the close box,
// a close signal) may arrive in the middle of a tick. The close waits until the tick is over: no
// task runs once the window has closed, so none can act on a record the close has written.
#include "forms/main_form.h"
#include "foundation/mtaskmanager.h"
#include "tests/app/test_application.h"
#include "tests/forms/simulated_desktop.h"

#include <QSocketNotifier>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A task due at every turn of the scheduler that, once the ticks have settled, asks for the close
// the way a close signal does (a byte into a pipe the window's event loop watches), and counts the
// runs that came after the close.
class CloseRequester : public MTaskBase {
public:
    static constexpr int kSettlingRuns = 30;

    CloseRequester(MTaskManager manager, TMainForm &form, const AppState &state)
        : MTaskBase(std::move(manager)), state_(state)
    {
        if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, &form, [this, &form] {
            char byte;
            while (::read(fds_[0], &byte, 1) > 0) {
            }
            form.close();
        });
        TaskManager().AddTask(this, 0, 0);
    }
    ~CloseRequester() override
    {
        notifier_.reset();
        for (int fd : fds_) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    bool Ready() const { return notifier_ != nullptr; }

    void Run() override
    {
        ++runs;
        if (state_.Closing) {
            ++runsAfterClose;
            return;
        }
        // Asked at the first run of a tick (the timer's pause lies before it), the close comes at the
        // tick's first pause for messages, with tasks still to run in that tick.
        const auto now = std::chrono::steady_clock::now();
        const bool tickBegins = now - lastRun_ > std::chrono::milliseconds(2);
        lastRun_ = now;
        if (runs > kSettlingRuns && tickBegins) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t written = ::write(fds_[1], &byte, 1);
        }
    }

    int runs = 0;
    int runsAfterClose = 0;

private:
    const AppState &state_;
    int fds_[2] = {-1, -1};
    std::chrono::steady_clock::time_point lastRun_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

TEST(CloseDuringTick, NoTaskRunsAfterTheWindowCloses)
{
    TempDir dir;
    auto app = MakeTestApplication(dir.File("appdata"), dir.File("data"));
    auto form = std::make_unique<TMainForm>(*app, WindowAlone(), DesktopFormOptions());
    CloseRequester requester(app->TaskManager(), *form, app->State());
    ASSERT_TRUE(requester.Ready());
    form->show();
    ASSERT_TRUE(RunUntil([&] { return app->State().Closing; })) << "the window never closed";
    // Whatever was still queued for the timer gets its chance.
    RunUntil([] { return false; }, std::chrono::seconds(1));
    EXPECT_GT(requester.runs, CloseRequester::kSettlingRuns);
    EXPECT_EQ(requester.runsAfterClose, 0);
    EXPECT_FALSE(form->isVisible());
}

} // namespace
