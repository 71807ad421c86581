// The simulator on its pseudo-terminal: the link, the beats file against the signal actually sent,
// a program that goes away and comes back, and the faults that depend on time.
#include "pty_client.h"

#include "sim/engine/wire_protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace vitrelsim;
using namespace simtest;

namespace {
using Clock = std::chrono::steady_clock;

// The same temporary-directory helper as in the replay tests, with its own name pattern.
class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/vitrel-sim-test-XXXXXX";
        if (mkdtemp(pattern))
            path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// lstat looks at the path itself, so a link whose terminal has gone still counts as existing.
bool exists(const std::string &path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0;
}

// readlink writes no terminating NUL, so the length it returns is used and one byte is kept spare;
// an error gives an empty string.
std::string linkTarget(const std::string &path)
{
    char buffer[256] = {};
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

TEST(SimulatorLink, PointsAtTheTerminalWhileRunningAndNeverReplacesAFile)
{
    TempDir dir;
    SimOptions o;
    o.linkPath = dir.file("vitrel");
    {
        VitrelSimulator sim(o);
        std::string error;
        ASSERT_TRUE(sim.start(&error)) << error;
        // While the simulator runs, the link must point at the terminal path.
        EXPECT_EQ(linkTarget(o.linkPath), sim.ptyPath());
        PtyClient client(o.linkPath);
        ASSERT_TRUE(client.isOpen());
        // Opening through the link and getting the ping answered shows that the link leads to the
        // served terminal.
        ASSERT_TRUE(client.send(commandFrame(code::kPing, 5)));
        Report r;
        ASSERT_EQ(client.readReport(r), PtyClient::Result::Ok);
        EXPECT_EQ(r.code, code::kPing);
        sim.stop();
        // Stopping removes the link.
        EXPECT_FALSE(exists(o.linkPath));
    }

    // A regular file sits at the link path: start must refuse it and leave its contents alone.
    std::ofstream(o.linkPath) << "keep me";
    VitrelSimulator sim(o);
    std::string error;
    EXPECT_FALSE(sim.start(&error));
    EXPECT_NE(error.find("not a symbolic link"), std::string::npos) << error;
    std::ifstream in(o.linkPath);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "keep me");
}

TEST(SimulatorBeats, BeatsFileHoldsThePeaksOfTheSentSignalAtHighSpeed)
{
    TempDir dir;
    SimOptions o;
    o.rate = 1000;
    // Sent faster than real time; the times below come from the counter, not from the wall clock.
    o.speed = 8.0;
    o.ecg.heartRate = 75.0;
    // With no noise, the R peak is the largest II value near each beat.
    o.ecg.noiseMv = 0.0;
    o.beatsOutPath = dir.file("beats.txt");
    SimOnPty s(o);
    ASSERT_TRUE(s.ready()) << s.error();
    PtyClient &client = s.client();
    ASSERT_TRUE(client.send(commandFrame(code::kStartAdc)));

    // Lead II as the program would see it: time from the counter (4 us ticks), value from data2.
    std::vector<double> times, leadII;
    uint64_t unwrapped = 0;
    uint16_t last = 0;
    // 12000 II samples at 1000 Hz make 12 s of signal.
    while (leadII.size() < 12000) {
        Report r;
        ASSERT_EQ(client.readReport(r), PtyClient::Result::Ok);
        if (r.code != code::kSampleII)
            continue;
        if (!leadII.empty())
            unwrapped += uint16_t(r.data1 - last);
        last = r.data1;
        times.push_back(double(unwrapped) * 4e-6);
        // The same 12-bit decoding as elsewhere: 2047 counts is 0 mV, with 375 counts per mV.
        leadII.push_back((r.data2 - 2047) / 375.0);
    }
    ASSERT_TRUE(client.send(commandFrame(code::kStop)));
    s.sim().stop(); // flushes and closes the beats file

    std::ifstream in(o.beatsOutPath);
    std::vector<double> beats;
    for (double t; in >> t;)
        beats.push_back(t);
    ASSERT_GT(beats.size(), 10u);
    size_t checked = 0;
    for (double beat : beats) {
        // Beats within 0.1 s of either end are skipped, so their 40 ms window lies inside the
        // received signal.
        if (beat < 0.1 || beat > times.back() - 0.1)
            continue;
        size_t best = 0;
        for (size_t k = 0; k < times.size(); ++k) {
            // Picks the largest II value within 40 ms of the beat; best == 0 stands for none found
            // yet, and sample 0 is never within reach of a checked beat.
            if (std::fabs(times[k] - beat) <= 0.04 && (best == 0 || leadII[k] > leadII[best]))
                best = k;
        }
        // The peak must lie within 1.5 ms of the beat time, about one and a half samples at 1000
        // Hz.
        EXPECT_NEAR(times[best], beat, 0.0015);
        ++checked;
    }
    EXPECT_GE(checked, 12u);
    for (size_t i = 1; i < beats.size(); ++i)
        EXPECT_NEAR(beats[i] - beats[i - 1], 0.8, 0.2); // 75 per minute with the default variability
}

TEST(SimulatorPeer, AProgramThatReopensThePortIsAnsweredAgain)
{
    SimOptions o;
    VitrelSimulator sim(o);
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    {
        // The first client starts sampling and sees the acknowledgement and a first sample before
        // it goes away.
        PtyClient first(sim.ptyPath());
        ASSERT_TRUE(first.send(commandFrame(code::kStartAdc)));
        Report r;
        ASSERT_EQ(first.readReport(r), PtyClient::Result::Ok);
        EXPECT_EQ(r.code, code::kProcessed);
        ASSERT_EQ(first.readReport(r), PtyClient::Result::Ok);
        EXPECT_EQ(r.code, code::kSampleII);
    } // the program goes away while samples flow
    PtyClient second(sim.ptyPath());
    ASSERT_TRUE(second.isOpen());
    // Still sampling: stop it, as the program's link test does, and wait for the acknowledgement.
    ASSERT_TRUE(second.send(commandFrame(code::kStop)));
    std::vector<uint8_t> bytes;
    bool stopped = false;
    // Samples can keep coming before the stop is handled, so reading goes on until the
    // acknowledgement appears or 20 s pass.
    const auto deadline = Clock::now() + 20s;
    while (!stopped && Clock::now() < deadline) {
        const std::vector<uint8_t> more = second.readUntilQuiet(500ms, 2s);
        bytes.insert(bytes.end(), more.begin(), more.end());
        // The acknowledgement, kProcessed followed by kStop and a zero byte, is searched at every
        // byte offset, since bytes read after reopening need not begin at a report boundary.
        for (size_t i = 0; i + 5 <= bytes.size() && !stopped; ++i)
            stopped = bytes[i] == code::kProcessed && bytes[i + 1] == code::kStop && bytes[i + 2] == 0;
    }
    EXPECT_TRUE(stopped);
}

TEST(SimulatorFaults, CloseAfterPullsTheCable)
{
    TempDir dir;
    SimOptions o;
    o.linkPath = dir.file("vitrel");
    // 0.3 s after the start, the simulator closes its terminal by itself.
    o.faults.closeAfter = 0.3;
    SimOnPty s(o);
    ASSERT_TRUE(s.ready()) << s.error();
    ASSERT_TRUE(s.client().send(commandFrame(code::kStartAdc)));
    bool closed = false;
    const std::vector<uint8_t> bytes = s.client().readUntilQuiet(10s, 60s, &closed);
    EXPECT_TRUE(closed) << "the client never saw the port go";
    // Samples arrived before the close.
    EXPECT_FALSE(bytes.empty());
    EXPECT_TRUE(s.sim().waitFinished(10s));
    // Finishing also removes the link.
    EXPECT_FALSE(exists(o.linkPath));
}

TEST(SimulatorFaults, SilenceAfterStopsEveryByteButKeepsThePortOpen)
{
    SimOptions o;
    o.faults.silenceAfter = 0.3;
    SimOnPty s(o);
    ASSERT_TRUE(s.ready()) << s.error();
    PtyClient &client = s.client();
    ASSERT_TRUE(client.send(commandFrame(code::kStartAdc)));
    const auto started = Clock::now();
    std::vector<uint8_t> bytes;
    bool closed = false;
    do { // a quiet second that begins after the silence
        const std::vector<uint8_t> more = client.readUntilQuiet(1s, 60s, &closed);
        bytes.insert(bytes.end(), more.begin(), more.end());
    } while (!closed && Clock::now() - started < 1300ms);
    ASSERT_FALSE(closed);
    EXPECT_GT(bytes.size(), 5u);
    // The silence falls between reports, so only whole 5-byte reports arrive.
    EXPECT_EQ(bytes.size() % 5, 0u) << "the silence cut a report";
    ASSERT_TRUE(client.send(commandFrame(code::kPing, 42)));
    // Even a ping goes unanswered during the silence, while the simulator keeps running.
    EXPECT_TRUE(client.readUntilQuiet(500ms).empty());
    EXPECT_FALSE(s.sim().finished());
}

TEST(SimulatorFaults, StallLosesTheSamplesOfItsDurationAndThenResumes)
{
    SimOptions o;
    o.rate = 1000;
    // One stall at 0.3 s lasting 1.5 s, so it ends at 1.8 s.
    o.faults.stalls.push_back({0.3, 1.5});
    SimOnPty s(o);
    ASSERT_TRUE(s.ready()) << s.error();
    PtyClient &client = s.client();
    ASSERT_TRUE(client.send(commandFrame(code::kStartAdc)));
    const auto started = Clock::now();
    uint64_t received = 0, receivedAfterStall = 0;
    bool stopSent = false;
    for (;;) {
        Report r;
        ASSERT_EQ(client.readReport(r), PtyClient::Result::Ok);
        // The loop ends on the acknowledgement of the stop.
        if (r.code == code::kProcessed && r.data1 == code::kStop)
            break;
        if (r.code == code::kSampleII) {
            ++received;
            // Samples are counted only after 2.5 s, well past the end of the stall, which shows
            // that sending resumed.
            if (Clock::now() - started > 2500ms)
                ++receivedAfterStall;
        }
        if (!stopSent && receivedAfterStall >= 200) {
            ASSERT_TRUE(client.send(commandFrame(code::kStop)));
            stopSent = true;
        }
    }
    const uint64_t produced = s.sim().samplesProduced();
    ASSERT_GE(produced, received);
    // At least half of the stall's 1500 samples, that is 750, must have been produced and never
    // received.
    EXPECT_GE(produced - received, uint64_t(0.5 * 1.5 * o.rate)) << "produced " << produced;
    EXPECT_GE(receivedAfterStall, 200u);
}

} // namespace
