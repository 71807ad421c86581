/*
 * Runs a serial port on a worker thread that alone touches the device. Callers post open and close
 * requests through atomics and exchange bytes through two rings guarded by ringLock. Each worker
 * loop serves a pending close, then a pending open, and then either sleeps 5 ms while no port is
 * open or runs one I/O pass. RequestOpen and SetParameters block until the worker answers, through
 * OpenLocked; RequestClose only posts its flag.
 */
#include "device/serial_port.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "device/serial_ring.h"
#include "foundation/mclock.h"
#include "platform/serial_io.h"
#include "platform/serial_ports.h"
#include "platform/thread_priority.h"

namespace {
using namespace std::chrono_literals;

constexpr std::size_t kChunk = 100;     // bytes per read or write
constexpr int kIdleWaitMs = 10;         // nothing written, nothing received
constexpr int kStalledWriteWaitMs = 5;  // the driver took less than we had
constexpr auto kClosedPollStep = 5ms;   // no port open: look for requests this often
constexpr auto kStopGrace = 1000ms;
} // namespace

// Shared by the owner and the worker's lambda, which holds its own shared_ptr.
struct CSerialPort::Core {
    explicit Core(PortResolver portResolver) : resolver(std::move(portResolver)) {}

    unsigned Run();
    bool Open(int portNumber);
    void Close();
    void IoPass();

    const PortResolver resolver;

    // run is cleared by the destructor. ended is set when Run returns or when the thread failed to
    // start, so OpenLocked stops waiting.
    std::atomic<bool> run{true};
    std::atomic<bool> ended{false};
    // Read by each Open; changing them alone does not affect a port that is already open.
    std::atomic<int> baudRate{9600};
    std::atomic<int> byteSize{8};
    std::atomic<int> parity{0};
    std::atomic<int> stopBits{0};

    // Handshake: requestedPort is stored before openRequest, and the worker stores openResult
    // before it clears openRequest. So a caller that sees the flag clear reads the result of its
    // own open.
    std::atomic<bool> openRequest{false};
    std::atomic<int> requestedPort{0};
    std::atomic<bool> openResult{false};
    std::atomic<int> lastOpenError{0};
    std::atomic<bool> closeRequest{false};

    std::atomic<bool> open{false};
    std::atomic<int> currentPort{0};
    std::atomic<std::uint64_t> lastReceive{0};
    // Received bytes lost because the received ring was full.
    std::atomic<std::uint64_t> dropped{0};

    CCritSection ringLock;
    SerialRing received;
    SerialRing transmit;

    // The worker's own.
    SerialDevice device;
    // Touched only by the worker, so no lock guards them.
    std::uint8_t readBuffer[kChunk] = {};
    std::uint8_t writeBuffer[kChunk] = {};
};

unsigned CSerialPort::Core::Run()
{
    LowerCurrentThreadPriority();
    while (run.load(std::memory_order_acquire)) {
        // A close asked for before an open is served first; an open closes the old port itself.
        if (closeRequest.exchange(false, std::memory_order_acq_rel))
            Close();
        if (openRequest.load(std::memory_order_acquire)) {
            const bool result = Open(requestedPort.load(std::memory_order_acquire));
            openResult.store(result, std::memory_order_release);
            openRequest.store(false, std::memory_order_release);
        }
        if (!device.IsOpen()) {
            std::this_thread::sleep_for(kClosedPollStep);
            continue;
        }
        IoPass();
    }
    // The port is closed on the way out, before ended tells waiters that no worker is left.
    Close();
    ended.store(true, std::memory_order_release);
    return 0;
}

bool CSerialPort::Core::Open(int portNumber)
{
    // The old port is closed first. The rings are cleared only on success, so bytes of an old port
    // never mix with a new one.
    Close();
    const std::string path = portNumber < 1 ? std::string() : resolver ? resolver(portNumber) : SerialPortPath(portNumber);
    const SerialSettings settings{baudRate.load(), byteSize.load(), parity.load(), stopBits.load()};
    const int error = device.Open(path, settings);
    lastOpenError.store(error, std::memory_order_release);
    if (error != 0)
        return false;
    {
        CAutoLock lock(ringLock);
        received.Clear();
        transmit.Clear();
    }
    currentPort.store(portNumber, std::memory_order_release);
    lastReceive.store(TickMilliseconds(), std::memory_order_release);
    // open is set last, so IsOpen turns true only once currentPort holds the new number.
    open.store(true, std::memory_order_release);
    return true;
}

void CSerialPort::Core::Close()
{
    // open is cleared first, so IsOpen turns false before the device closes.
    open.store(false, std::memory_order_release);
    currentPort.store(0, std::memory_order_release);
    device.Close();
}

void CSerialPort::Core::IoPass()
{
    bool wrote = false;
    bool stalled = false;
    std::size_t taken;
    {
        CAutoLock lock(ringLock);
        // Only the take is under the lock; the driver write runs outside it, so callers are not
        // blocked meanwhile.
        taken = transmit.Take(writeBuffer, kChunk);
    }
    if (taken > 0) {
        const SerialIoResult result = device.Write(writeBuffer, taken, 0);
        if (result.count < taken) {
            // What the driver did not take goes back to the head of the ring, in order.
            CAutoLock lock(ringLock);
            // Returns the unwritten tail to the head of the ring, in order, for the next pass.
            transmit.PutBack(taken - result.count);
        }
        if (result.error != 0) {
            // A write error closes the port; a partial write has already been put back.
            Close();
            return;
        }
        wrote = result.count > 0;
        stalled = result.count < taken;
    }

    // After a write, the read does not wait; after a write the driver did not take, it waits 5 ms;
    // when idle, it waits 10 ms and so paces the loop.
    const int waitMs = wrote ? 0 : stalled ? kStalledWriteWaitMs : kIdleWaitMs;
    const SerialIoResult result = device.Read(readBuffer, kChunk, waitMs);
    if (result.count > 0) {
        std::size_t stored;
        {
            CAutoLock lock(ringLock);
            stored = received.Append(readBuffer, result.count);
        }
        // Bytes the ring could not hold are counted, not kept.
        if (stored < result.count)
            dropped.fetch_add(result.count - stored, std::memory_order_relaxed);
        lastReceive.store(TickMilliseconds(), std::memory_order_release);
    }
    if (result.error != 0)
        Close(); // the device went away or failed; the owner sees the port closed
}

CSerialPort::CSerialPort(PortResolver resolver, MLogHook log)
    : core_(std::make_shared<Core>(std::move(resolver))), threads_(std::move(log))
{
    // A zero handle marks the worker as ended, so OpenLocked returns false at once.
    worker_ = threads_.StartThread([core = core_] { return core->Run(); });
    if (worker_ == 0)
        core_->ended.store(true);
}

CSerialPort::~CSerialPort()
{
    // The worker leaves within one pass or 5 ms sleep and closes the port; StopThread waits up to
    // 1 s.
    core_->run.store(false, std::memory_order_release);
    threads_.StopThread(worker_, kStopGrace);
}

bool CSerialPort::OpenLocked(int portNumber)
{
    Core &core = *core_;
    // Clearing a pending close keeps it from closing the newly opened port on a later loop.
    core.closeRequest.store(false, std::memory_order_release); // the open closes the old port anyway
    core.requestedPort.store(portNumber, std::memory_order_release);
    core.openRequest.store(true, std::memory_order_release);
    // Polls every 1 ms, giving up only if the worker has ended.
    while (core.openRequest.load(std::memory_order_acquire)) {
        if (core.ended.load(std::memory_order_acquire))
            return false; // no worker to serve it
        std::this_thread::sleep_for(1ms);
    }
    return core.openResult.load(std::memory_order_acquire);
}

bool CSerialPort::RequestOpen(int portNumber)
{
    // requestMutex_ serializes open requests and parameter changes, so only one handshake runs at
    // a time.
    std::lock_guard lock(requestMutex_);
    return OpenLocked(portNumber);
}

// Returns at once; the worker closes the port at the start of its next loop.
void CSerialPort::RequestClose() { core_->closeRequest.store(true, std::memory_order_release); }

bool CSerialPort::SetParameters(int baudRate, int byteSize, int stopBits, int parity)
{
    std::lock_guard lock(requestMutex_);
    Core &core = *core_;
    bool changed = false;
    // The exchange stores the new value and reports whether any value changed.
    auto store = [&changed](std::atomic<int> &field, int value) {
        if (field.exchange(value) != value)
            changed = true;
    };
    store(core.baudRate, baudRate);
    store(core.byteSize, byteSize);
    store(core.stopBits, stopBits);
    store(core.parity, parity);
    const int port = core.currentPort.load(std::memory_order_acquire);
    // Reopens the current port only when a setting changed while a port is open; otherwise the
    // settings wait for the next open.
    if (!changed || !IsOpen() || port < 1)
        return true;
    return OpenLocked(port);
}

bool CSerialPort::IsOpen() const
{
    return core_->open.load(std::memory_order_acquire) && core_->currentPort.load(std::memory_order_acquire) > 0;
}

int CSerialPort::CurrentPort() const { return core_->currentPort.load(std::memory_order_acquire); }
std::uint64_t CSerialPort::LastReceiveTick() const { return core_->lastReceive.load(std::memory_order_acquire); }
int CSerialPort::LastOpenError() const { return core_->lastOpenError.load(std::memory_order_acquire); }
std::uint64_t CSerialPort::DroppedBytes() const { return core_->dropped.load(std::memory_order_relaxed); }

std::size_t CSerialPort::TakeReceived(std::uint8_t *buffer, std::size_t size)
{
    CAutoLock lock(core_->ringLock);
    return core_->received.Take(buffer, size);
}

// Returns bytes to the head of the received ring, as the worker does for transmit.
std::size_t CSerialPort::PutBackReceived(std::size_t size)
{
    CAutoLock lock(core_->ringLock);
    return core_->received.PutBack(size);
}

std::size_t CSerialPort::ReceivedCount() const
{
    CAutoLock lock(core_->ringLock);
    return core_->received.Count();
}

void CSerialPort::ClearReceived()
{
    CAutoLock lock(core_->ringLock);
    core_->received.Clear();
}

std::size_t CSerialPort::AppendTransmit(const std::uint8_t *data, std::size_t size)
{
    CAutoLock lock(core_->ringLock);
    return core_->transmit.Append(data, size);
}

std::size_t CSerialPort::TransmitCount() const
{
    CAutoLock lock(core_->ringLock);
    return core_->transmit.Count();
}

// Lets a caller hold the lock across several ring calls.
CCritSection &CSerialPort::RingLock() { return core_->ringLock; }
