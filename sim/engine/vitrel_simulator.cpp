#include "sim/engine/vitrel_simulator.h"

#include "sim/engine/recording_replay.h"
#include "sim/engine/sim_device.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace vitrelsim {
namespace {
using Clock = std::chrono::steady_clock;

// A half-received command is forgotten when nothing more arrives for this long.
constexpr auto kPartialCommandTimeout = std::chrono::milliseconds(50);
// Passes while sampling are this far apart; samples due in between go out together.
constexpr int kSamplingPassMs = 4;
constexpr int kIdlePassMs = 50;
// With nobody on the slave side the master reports a hang-up at once; look again this often.
constexpr int kNoPeerPassMs = 20;
// Unsent bytes beyond this hold back new samples, so a slow reader loses nothing.
constexpr size_t kBacklogLimit = 64 * 1024;
// A reader that fell behind is not flooded with more than this much signal at once.
constexpr double kMaxCatchUpSeconds = 0.25;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void setError(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
}

std::string errnoText(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

bool makeRaw(int fd, speed_t speed)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return false;
    cfmakeraw(&t);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

// Replaces path by a symbolic link to target; an existing file that is not a link is left alone.
bool makeLink(const std::string &path, const std::string &target, std::string *error)
{
    struct stat st{};
    if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        setError(error, path + " exists and is not a symbolic link");
        return false;
    }
    const std::string temporary = path + ".vitrel-sim." + std::to_string(getpid());
    unlink(temporary.c_str());
    if (symlink(target.c_str(), temporary.c_str()) != 0) {
        setError(error, errnoText(("cannot create link " + temporary).c_str()));
        return false;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        setError(error, errnoText(("cannot create link " + path).c_str()));
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool inStall(const FaultPlan &plan, double t)
{
    return std::any_of(plan.stalls.begin(), plan.stalls.end(),
                       [t](const StallFault &s) { return t >= s.at && t < s.at + s.duration; });
}
} // namespace

VitrelSimulator::VitrelSimulator(SimOptions options)
    : options_(std::move(options)), device_(std::make_unique<SimDevice>(options_))
{
}

VitrelSimulator::~VitrelSimulator() { stop(); }

const DeviceProfile &VitrelSimulator::profile() const { return device_->profile(); }

bool VitrelSimulator::start(std::string *error)
{
    if (worker_.joinable() || master_ >= 0) {
        setError(error, "already started");
        return false;
    }
    if (!options_.sourcePath.empty()) {
        std::unique_ptr<RecordingReplay> replay = RecordingReplay::open(options_.sourcePath, options_.rate, error);
        if (!replay)
            return false;
        device_->setLeadSource(std::move(replay));
    }
    if (!options_.beatsOutPath.empty()) {
        beatsOut_.reset(std::fopen(options_.beatsOutPath.c_str(), "w"));
        if (!beatsOut_) {
            setError(error, errnoText(("cannot write " + options_.beatsOutPath).c_str()));
            return false;
        }
    }

    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) {
        setError(error, errnoText("cannot open a pseudo-terminal"));
        return false;
    }
    char name[128] = {};
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
        setError(error, errnoText("cannot prepare the pseudo-terminal"));
        closeMaster();
        return false;
    }
    ptyPath_ = name;
    const int flags = fcntl(master_, F_GETFL);
    const speed_t speed = options_.variant == WireVariant::Stream ? B460800 : B576000;
    // Raw on the slave side (set through the master) so the program reads the bytes as sent.
    if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0 || !makeRaw(master_, speed)) {
        setError(error, errnoText("cannot set up the pseudo-terminal"));
        closeMaster();
        return false;
    }
    // Opening and closing the slave once puts the master in its "nobody there" state, which is how
    // the worker tells when a program has the port open.
    const int slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0 || !makeRaw(slave, speed)) {
        setError(error, errnoText("cannot open the pseudo-terminal's slave side"));
        if (slave >= 0)
            close(slave);
        closeMaster();
        return false;
    }
    close(slave);

    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        setError(error, errnoText("cannot create an event"));
        closeMaster();
        return false;
    }
    if (!options_.linkPath.empty()) {
        if (!makeLink(options_.linkPath, ptyPath_, error)) {
            closeMaster();
            close(wakeFd_);
            wakeFd_ = -1;
            return false;
        }
        linkMade_ = true;
    }
    stopRequested_ = false;
    finished_ = false;
    worker_ = std::thread([this] { run(); });
    return true;
}

void VitrelSimulator::stop()
{
    stopRequested_ = true;
    if (worker_.joinable()) {
        wake();
        worker_.join();
    }
    closeMaster();
    removeLink();
    if (wakeFd_ >= 0) {
        close(wakeFd_);
        wakeFd_ = -1;
    }
    beatsOut_.reset();
}

bool VitrelSimulator::waitFinished(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return finishedSignal_.wait_for(lock, timeout, [this] { return finished_.load(); });
}

void VitrelSimulator::inject(std::vector<uint8_t> bytes)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        injected_.insert(injected_.end(), bytes.begin(), bytes.end());
    }
    wake();
}

void VitrelSimulator::wake()
{
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
    }
}

void VitrelSimulator::closeMaster()
{
    if (master_ >= 0) {
        close(master_);
        master_ = -1;
    }
}

void VitrelSimulator::removeLink()
{
    if (!linkMade_)
        return;
    linkMade_ = false;
    // Only our own link: somebody may have pointed the name elsewhere since.
    char target[256] = {};
    const ssize_t n = readlink(options_.linkPath.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == ptyPath_)
        unlink(options_.linkPath.c_str());
}

void VitrelSimulator::run()
{
    const FaultPlan &faults = options_.faults;
    const double samplesPerSecond = options_.rate * options_.speed;
    const auto maxCatchUp = static_cast<uint64_t>(std::max(1.0, samplesPerSecond * kMaxCatchUpSeconds));

    std::vector<uint8_t> pending; // bytes waiting for the terminal
    // Reports are 5 bytes, stream frames 10; how far into one the last write ended.
    const size_t unitSize = options_.variant == WireVariant::Stream ? 10 : 5;
    size_t unitPhase = 0;
    std::vector<uint8_t> input(4096);
    bool sampledOnce = false;
    Clock::time_point faultEpoch{};
    bool pacing = false;
    Clock::time_point paceWall{};
    uint64_t paceSamples = 0;
    Clock::time_point lastInput = Clock::now();
    bool endedByFault = false;

    while (!stopRequested_) {
        // Somebody on the slave side?
        pollfd probe{master_, POLLIN, 0};
        const bool peer = poll(&probe, 1, 0) >= 0 && !(probe.revents & (POLLHUP | POLLERR | POLLNVAL));

        int timeoutMs = !peer ? kNoPeerPassMs : device_->sampling() ? kSamplingPassMs : kIdlePassMs;
        if (device_->hasPartialCommand())
            timeoutMs = std::min(timeoutMs, static_cast<int>(kPartialCommandTimeout.count()));
        // A stalled attachment neither reads nor writes, so waiting on the terminal would only spin.
        const bool stalledNow = sampledOnce && inStall(faults, seconds(Clock::now() - faultEpoch));
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {master_, 0, 0}};
        const bool watchTerminal = peer && !stalledNow;
        if (watchTerminal)
            fds[1].events = static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT));
        poll(fds, watchTerminal ? 2 : 1, timeoutMs);
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = read(wakeFd_, &count, sizeof count);
        }
        if (stopRequested_)
            break;

        const Clock::time_point now = Clock::now();
        const double faultTime = sampledOnce ? seconds(now - faultEpoch) : -1.0;
        if (sampledOnce && faults.closeAfter >= 0.0 && faultTime >= faults.closeAfter) {
            // The cable is pulled: the port vanishes under the program.
            closeMaster();
            removeLink();
            endedByFault = true;
            break;
        }
        const bool silent = sampledOnce && faults.silenceAfter >= 0.0 && faultTime >= faults.silenceAfter;
        const bool stalled = sampledOnce && inStall(faults, faultTime);

        // Commands. A stalled attachment leaves them waiting in the line; a silent one hears them
        // and says nothing.
        bool peerGone = !peer;
        if (peer && !stalled) {
            bool gotInput = false;
            for (int reads = 0; reads < 16; ++reads) {
                const ssize_t n = read(master_, input.data(), input.size());
                if (n > 0) {
                    // The start of a command that waited too long belongs to nothing that follows.
                    if (!gotInput && device_->hasPartialCommand() && now - lastInput >= kPartialCommandTimeout)
                        device_->dropPartialCommand();
                    gotInput = true;
                    device_->receive(input.data(), static_cast<size_t>(n), pending);
                    continue;
                }
                if (n < 0 && errno == EIO)
                    peerGone = true;
                break;
            }
            if (gotInput)
                lastInput = now;
            else if (device_->hasPartialCommand() && now - lastInput >= kPartialCommandTimeout)
                device_->dropPartialCommand();
        }
        if (!peerGone) {
            std::lock_guard<std::mutex> lock(mutex_);
            pending.insert(pending.end(), injected_.begin(), injected_.end());
            injected_.clear();
        }

        // Samples, paced against the wall clock.
        if (device_->sampling() && !peerGone && !silent) {
            if (!pacing) {
                pacing = true;
                paceWall = now;
                paceSamples = device_->samplesProduced();
                if (!sampledOnce) {
                    sampledOnce = true;
                    faultEpoch = now;
                }
            }
            const auto target = paceSamples + static_cast<uint64_t>(seconds(now - paceWall) * samplesPerSecond);
            uint64_t due = target > device_->samplesProduced() ? target - device_->samplesProduced() : 0;
            if (stalled) {
                device_->produce(due, nullptr); // measured, never sent
            } else if (pending.size() > kBacklogLimit) {
                due = 0;
            } else {
                due = std::min(due, maxCatchUp);
                device_->produce(due, &pending);
            }
            if (device_->samplesProduced() < target) {
                // Behind the clock (slow reader or a late pass): carry on from here, do not burst.
                paceWall = now;
                paceSamples = device_->samplesProduced();
            }
            samplesProduced_ = device_->samplesProduced();
            double beat = 0.0;
            char kind = 'N';
            // The kind of each beat is listed only when ectopic beats were asked for, so lists of
            // plain times stay as they were.
            const bool withKinds = options_.ecg.ventricularEctopy > 0.0 || options_.ecg.atrialEctopy > 0.0;
            while (device_->takeBeatWithKind(beat, kind)) {
                if (beatsOut_) {
                    if (withKinds)
                        std::fprintf(beatsOut_.get(), "%.6f %c\n", beat, kind);
                    else
                        std::fprintf(beatsOut_.get(), "%.6f\n", beat);
                    std::fflush(beatsOut_.get());
                }
            }
        } else {
            pacing = false;
        }

        // Out it goes: into the void when nobody listens. An attachment falling silent still
        // finishes the report it was sending, so silence never leaves half a report on the line.
        if (peerGone) {
            pending.clear();
            unitPhase = 0;
        } else if (silent) {
            pending.resize(std::min(pending.size(), unitPhase == 0 ? 0 : unitSize - unitPhase));
        }
        if (!peerGone && !stalled && !pending.empty()) {
            const ssize_t n = write(master_, pending.data(), pending.size());
            if (n > 0) {
                pending.erase(pending.begin(), pending.begin() + n);
                unitPhase = (unitPhase + static_cast<size_t>(n)) % unitSize;
            } else if (n < 0 && errno == EIO) {
                pending.clear();
                unitPhase = 0;
            }
        }
    }

    if (endedByFault) {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        finishedSignal_.notify_all();
    }
}

} // namespace vitrelsim
