/*
 * Runs the serial link on one I/O thread. While the link is closed, the thread sleeps. While it is
 * open, the thread repeats passes that send the transmit queue to the port, append read bytes to
 * the receive queue, and end the link on hangup, garbage or silence. Open and Close are serialized
 * by the link lock and stop that loop with StopLoop before they touch the port, so the port has
 * one user at a time. Open runs the link test with the loop stopped and restarts the loop only
 * when the test passes. The loop and its callers hand over through runMutex, runChanged and busy.
 */
#include "device/com_device.h"

#include "device/com_link_core.h"
#include "device/device_codes.h"
#include "device/serial_hangup.h"
#include "foundation/mclock.h"
#include "platform/serial_ports.h"

#include <algorithm>
#include <cerrno>

namespace {
using namespace std::chrono_literals;

constexpr std::size_t kTransferSize = 500;
constexpr int kWriteTimeoutMs = 500;
constexpr int kReadWaitMs = 1;
// While closed the I/O thread looks for an open this often.
constexpr auto kClosedStep = 20ms;
// Nothing inside a pass waits longer than about this, so closing never waits much more.
constexpr auto kStopLoopWait = 1000ms;
constexpr auto kThreadGrace = 1000ms;
} // namespace

// ---- core: the I/O thread ----

bool ComLinkCore::OnOwnThread() const
{
    const std::thread::id self = std::this_thread::get_id();
    return self == ioThreadId.load() || self == reportThreadId.load();
}

unsigned ComLinkCore::IoThread()
{
    ioThreadId.store(std::this_thread::get_id());
    while (!stopping.load()) {
        {
            std::unique_lock lock(runMutex);
            // Wakes on a stop, on an open, or after each kClosedStep, so a missed notify costs at
            // most that long.
            runChanged.wait_for(lock, kClosedStep, [this] { return stopping.load() || !closed.load(); });
            if (stopping.load())
                break;
            if (closed.load())
                continue;
            // busy, set under runMutex, is what StopLoop waits on; it stays true for the whole
            // IoLoop run.
            busy = true;
        }
        IoLoop();
        {
            std::lock_guard lock(runMutex);
            busy = false;
        }
        runChanged.notify_all();
    }
    ioRunning.store(false);
    return 0;
}

void ComLinkCore::IoLoop()
{
    std::uint8_t buffer[kTransferSize];
    // closed is set by StopLoop or DropLink; the pass in progress finishes first.
    while (!closed.load())
        IoPass(buffer);
    if (port.IsOpen()) {
        // After a StopLoop the port is still open, so the device gets a stop frame and the port is
        // closed here; after DropLink it is already closed.
        const std::uint8_t stop[ComDevice::kFrameSize] = {DeviceCode::Stop};
        port.Write(stop, sizeof stop, kWriteTimeoutMs);
        port.Close();
    }
}

void ComLinkCore::IoPass(std::uint8_t *buffer)
{
    const std::int64_t queued = transmit.Size();
    if (queued > 0) {
        // At most kTransferSize bytes go out per pass, so a long queue never starves the read that
        // follows.
        const std::int64_t taken = transmit.Pop(buffer, static_cast<std::int64_t>(kTransferSize));
        if (taken > 0) {
            const SerialIoResult written = port.Write(buffer, static_cast<std::size_t>(taken), kWriteTimeoutMs);
            if (written.count > 0)
                lastTransmit.store(TickMilliseconds());
            // What the driver did not take goes back to the head, in order.
            if (static_cast<std::int64_t>(written.count) < taken)
                transmit.Push(buffer + written.count, taken - static_cast<std::int64_t>(written.count), false);
        }
    }

    const SerialIoResult got = port.Read(buffer, kTransferSize, kReadWaitMs);
    if (got.count > 0) {
        received.Push(buffer, static_cast<std::int64_t>(got.count));
        lastReceive.store(TickMilliseconds());
    }
    if (IsHangup(got.error)) {
        // The device is gone (unplugged, or its terminal closed); no test can bring it back.
        DropLink();
        return;
    }
    if (got.count < kTransferSize)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(1ms);

    if (receivingGarbage.load()) {
        WriteLogLine(log, "Device link: the line carries no readable reports; link closed");
        DropLink();
        return;
    }
    const std::uint64_t silence = TickMilliseconds() - lastReceive.load();
    // While sampling, the allowed silence is the larger of the link timeout and
    // kSamplingSilenceMs, which is 1000 ms with the 300 ms default. Otherwise, silence past the
    // link timeout runs the link test from the loop, and a failed test drops the link.
    if (converterRunning.load()) {
        // A converter that stops sending has failed: the link test would stop it for good and
        // leave a link that looks alive but carries no samples.
        if (silence > static_cast<std::uint64_t>(std::max(linkTimeoutMs.load(), ComDevice::kSamplingSilenceMs)))
            DropLink();
    } else if (silence > static_cast<std::uint64_t>(linkTimeoutMs.load()) && !RunLinkTest(true)) {
        DropLink();
    }
}

void ComLinkCore::DropLink()
{
    // Runs on the I/O thread. closed makes IoLoop return after this pass, and the port is closed
    // here, so IoLoop sends no second stop.
    closed.store(true);
    connected.store(false);
    converterRunning.store(false);
    if (port.IsOpen()) {
        const std::uint8_t stop[ComDevice::kFrameSize] = {DeviceCode::Stop};
        // Timeout 0: the line may already be gone, so the stop frame is sent without waiting.
        port.Write(stop, sizeof stop, 0);
        port.Close();
    }
}

bool ComLinkCore::StopLoop(std::chrono::milliseconds wait)
{
    std::unique_lock lock(runMutex);
    closed.store(true);
    runChanged.notify_all();
    // True when the loop was idle or left within wait; false leaves closed set while the loop is
    // still running.
    return runChanged.wait_for(lock, wait, [this] { return !busy; });
}

bool ComLinkCore::RunLinkTest(bool fromLoop) { return linkTest ? linkTest(*this, fromLoop) : true; }

// A test run by the loop also ends when the link closes; a test run by Open ends only on shutdown.
bool ComLinkCore::TestAborted(bool fromLoop) const { return stopping.load() || (fromLoop && closed.load()); }

bool ComLinkCore::WriteDirect(const std::uint8_t *data, std::size_t size)
{
    const SerialIoResult r = port.Write(data, size, kWriteTimeoutMs);
    // Only a complete write without an error counts.
    return r.error == 0 && r.count == size;
}

std::size_t ComLinkCore::ReadDirect(std::uint8_t *buffer, std::size_t size, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t got = 0;
    // Stops at size bytes, at the deadline, or at the first read that errs or returns nothing, so
    // it may return fewer than size.
    while (got < size) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        const SerialIoResult r = port.Read(buffer + got, size - got, static_cast<int>(left.count()));
        got += r.count;
        if (r.error != 0 || r.count == 0)
            break;
    }
    return got;
}

// ---- ComDevice ----

ComDevice::ComDevice(PortResolver resolver, MLogHook log)
    : core_(std::make_shared<ComLinkCore>(std::move(resolver))), threads_(log)
{
    core_->log = std::move(log);
    // Set before the thread starts so Open and Close work at once; it is cleared if the thread
    // could not start, which makes both return false.
    core_->ioRunning.store(true);
    // The lambda keeps its own shared_ptr, so the core lives as long as the thread.
    ioThread_ = threads_.StartThread([core = core_] { return core->IoThread(); });
    if (ioThread_ == 0)
        core_->ioRunning.store(false);
}

ComDevice::~ComDevice()
{
    // stopping is set first, so once StopLoop ends IoLoop, IoThread leaves its outer loop instead
    // of waiting for the next open.
    core_->stopping.store(true);
    core_->StopLoop(kStopLoopWait);
    threads_.StopThread(ioThread_, kThreadGrace);
}

void ComDevice::SetPortNumber(int port) { core_->portNumber = port; }
int ComDevice::PortNumber() const { return core_->portNumber; }
void ComDevice::SetBaudRate(int baudRate) { core_->settings.baudRate = baudRate; }
int ComDevice::BaudRate() const { return core_->settings.baudRate; }
void ComDevice::SetByteSize(int byteSize) { core_->settings.byteSize = byteSize; }
void ComDevice::SetParity(int parity) { core_->settings.parity = parity; }
void ComDevice::SetStopBits(int stopBits) { core_->settings.stopBits = stopBits; }
void ComDevice::SetLinkTimeoutMs(int ms) { core_->linkTimeoutMs.store(ms); }
void ComDevice::SetReplyTimeoutMs(int ms) { core_->replyTimeoutMs.store(ms); }
int ComDevice::ReplyTimeoutMs() const { return core_->replyTimeoutMs.load(); }
int ComDevice::LastOpenError() const { return core_->lastOpenError.load(); }
MCriticalSection &ComDevice::LinkLock() { return core_->linkLock; }
bool ComDevice::IsConnected() const { return core_->connected.load(); }

bool ComDevice::LinkTest() { return core_->RunLinkTest(false); }

bool ComDevice::Open()
{
    ComLinkCore &c = *core_;
    if (!c.ioRunning.load())
        return false;
    MAutoLock link(c.linkLock);
    if (!c.StopLoop(kStopLoopWait)) {
        WriteLogLine(c.log, "Device link: the I/O thread did not let go of the port");
        return false;
    }
    c.connected.store(false);
    c.converterRunning.store(false);
    c.receivingGarbage.store(false);
    // Queues and port are cleared before the new open, so nothing of the old line is sent or read.
    c.received.Clear();
    c.transmit.Clear();
    c.port.Close();

    const int port = c.portNumber;
    // Port numbers below 1 give an empty path, and the open then fails; without a resolver,
    // SerialPortPath maps the number.
    const std::string path = port < 1 ? std::string() : c.resolver ? c.resolver(port) : SerialPortPath(port);
    const int error = c.port.Open(path, c.settings);
    c.lastOpenError.store(error);
    if (error != 0)
        return false;

    c.received.Clear();
    c.transmit.Clear();
    c.openGeneration.fetch_add(1);
    // The test runs while the loop is stopped, so it talks to the port directly.
    const bool ok = LinkTest();
    if (!ok) {
        c.port.Close();
        return false;
    }
    // Fresh ticks keep the loop from counting the time before the open as silence and testing the
    // link at once.
    c.lastReceive.store(TickMilliseconds());
    c.lastTransmit.store(TickMilliseconds());
    {
        // closed is cleared under runMutex, so the I/O thread cannot miss it between its check and
        // its wait.
        std::lock_guard lock(c.runMutex);
        c.connected.store(true);
        c.closed.store(false);
    }
    c.runChanged.notify_all();
    return true;
}

bool ComDevice::Close()
{
    ComLinkCore &c = *core_;
    if (!c.ioRunning.load())
        return false;
    MAutoLock link(c.linkLock);
    const bool stopped = c.StopLoop(kStopLoopWait);
    // The link is down whether or not the loop was running; a closed link is never "connected".
    c.connected.store(false);
    c.converterRunning.store(false);
    if (!stopped)
        WriteLogLine(c.log, "Device link: the I/O thread did not stop in time");
    return true;
}

bool ComDevice::SendFrame(const std::uint8_t (&frame)[kFrameSize])
{
    // True only when the whole frame fit in the queue.
    return core_->transmit.Push(frame, kFrameSize) == kFrameSize;
}

std::int64_t ComDevice::Read(std::uint8_t *buffer, std::int64_t n) { return core_->received.Pop(buffer, n); }

std::int64_t ComDevice::ReceivedCount() const { return core_->received.Size(); }
