/*
 * Drives the older firmware's serial link through one OldLinkCore shared by OldDevice, its I/O
 * thread and OldDeviceCommands. Open stops the I/O loop, opens the port and runs a ping test; only
 * then does it set connected and clear closed, which wakes the thread. Each pass writes queued
 * command bytes, reads incoming chunks, decodes whole 5-byte reports into sample handler calls or
 * reply fields, and queues a keepalive. The link is closed on a hangup, on too much silence or on
 * a line of garbage. Commands are queued under the link lock, and callers poll the core's atomics
 * for their effect.
 */
#include "device/old_device.h"

#include "device/device_codes.h"
#include "device/sample_data_handler.h"
#include "device/serial_hangup.h"
#include "foundation/mclock.h"
#include "foundation/mqueue.h"
#include "platform/serial_io.h"
#include "platform/serial_ports.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

namespace OldCom {
namespace {
using namespace std::chrono_literals;

// Bytes moved per write or read call, and the size of each I/O pass's stack buffer.
constexpr std::size_t kChunk = 16;
// So one pass reads at most 5 × 16 = 80 bytes before it writes again.
constexpr int kReadsPerPass = 5;
// While the link is closed, the I/O thread wakes at least this often to check its flags.
constexpr auto kClosedStep = 50ms;
constexpr auto kStopLoopWait = 1000ms;
constexpr auto kThreadGrace = 1000ms;
// Once this many milliseconds pass since the last keepalive, DecodeReports queues another.
constexpr int kKeepaliveAfterMs = 1000;
// SendCommand waits for the transmit queue to drain for at most this many 1 ms steps.
constexpr int kSendWaitMs = 500;
// QueryVersion polls for a version reply for at most this many 1 ms steps.
constexpr int kVersionWaitMs = 1000;
} // namespace

// Its state is reached from the caller's threads and the I/O thread. The thread's lambda holds its
// own shared_ptr to the core, so the core outlives OldDevice for as long as that closure exists.
struct OldLinkCore {
    explicit OldLinkCore(OldDevice::PortResolver portResolver) : resolver(std::move(portResolver)) {}

    unsigned IoThread();
    void IoPass();
    bool LinkTest();
    bool StopLoop(std::chrono::milliseconds wait);
    void DecodeReports();
    void Decode(const std::uint8_t *report);
    void NoteBytes(std::uint64_t consumed, std::uint64_t discarded);
    bool Queue(std::uint8_t code, std::uint16_t data);

    // Maps a port number to a device path; when empty, Open and PortScan use SerialPortPath.
    const OldDevice::PortResolver resolver;
    MLogHook log;

    // Plain fields, read only by Open, which builds the path and settings from them.
    int portNumber = 1;
    SerialSettings settings{115200, 8, kParityNone, kStopBitsOne};
    // Atomic so the setters can change it while the I/O thread reads it in each pass.
    std::atomic<int> linkTimeoutMs{OldDevice::kDefaultLinkTimeoutMs};
    std::atomic<int> writeTimeoutMs{OldDevice::kDefaultWriteTimeoutMs};
    std::atomic<int> lastOpenError{0};

    // Used by the I/O thread while busy is true; Open touches it only after StopLoop has seen busy
    // go false.
    SerialDevice port;
    MQueue received;
    MQueue transmit;
    MCriticalSection receiveLock;
    MCriticalSection transmitLock;
    // Taken by Open, Close, Connected, SendCommand, QueryVersion and PortScan; QueryVersion and
    // PortScan take it and then call methods that take it again on the same thread.
    MCriticalSection linkLock;

    // connected means the link passed its ping test; closed gates the I/O loop. A live link needs
    // connected true and closed false.
    std::atomic<bool> connected{false};
    std::atomic<bool> closed{true};
    std::atomic<bool> stopping{false};
    // Cleared when IoThread returns, or when the thread failed to start; Open and Close return
    // false then.
    std::atomic<bool> ioRunning{false};
    // Tick of the last received byte, or of the last link test; the silence checks measure from
    // it.
    std::atomic<std::uint64_t> lastReceive{0};
    std::atomic<std::uint64_t> lastKeepalive{0};
    // Set after startadc is sent and cleared by stop or any close; while set, 1000 ms of silence
    // ends the link without a test.
    std::atomic<bool> converterRunning{false};

    std::mutex runMutex;
    std::condition_variable runChanged;
    // True while the I/O thread is inside its pass loop and may use port; StopLoop waits for it to
    // go false.
    bool busy = false; // guarded by runMutex

    std::atomic<SampleDataHandler *> sampleHandler{nullptr};
    // A value of -1 means no reply of that kind has been decoded since it was last reset.
    std::atomic<int> pingEcho{-1};
    std::atomic<int> firmwareVersion{-1};
    std::atomic<int> eepromAddress{-1};
    std::atomic<int> eepromData{-1};
    std::atomic<bool> stopSent{false};
    // Counts the unknown reports that made Decode flush the receive queue.
    std::atomic<std::uint64_t> queueFlushes{0};
    // Set by NoteBytes at the end of a bad window, acted on by IoPass, and cleared only by Open.
    std::atomic<bool> receivingGarbage{false};
    // The I/O thread's own: bytes decoded and bytes thrown away in the current window.
    std::uint64_t windowConsumed = 0;
    std::uint64_t windowDiscarded = 0;
};

// busy is set under the same lock that saw closed false. StopLoop sets closed under that mutex, so
// it either stops the thread before a pass loop starts or waits for busy to clear.
unsigned OldLinkCore::IoThread()
{
    while (!stopping.load()) {
        {
            std::unique_lock lock(runMutex);
            // The wait ends early when Open clears closed or the destructor sets stopping.
            runChanged.wait_for(lock, kClosedStep, [this] { return stopping.load() || !closed.load(); });
            if (stopping.load())
                break;
            if (closed.load())
                continue;
            busy = true;
        }
        // Every path that ends the link clears connected or sets closed, which ends this loop.
        while (connected.load() && !closed.load())
            IoPass();
        // The port is closed here after every pass loop, so Close need not touch it itself.
        port.Close();
        {
            std::lock_guard lock(runMutex);
            busy = false;
        }
        // The notify comes after busy is cleared, so a waiting StopLoop sees its predicate hold.
        runChanged.notify_all();
    }
    // From here on, Open and Close refuse.
    ioRunning.store(false);
    return 0;
}

void OldLinkCore::IoPass()
{
    std::uint8_t buffer[kChunk];
    bool hungUp = false;
    {
        MAutoLock lock(transmitLock);
        // Pops at most 16 queued command bytes.
        const std::int64_t taken = transmit.Pop(buffer, kChunk);
        if (taken > 0) {
            const SerialIoResult r = port.Write(buffer, static_cast<std::size_t>(taken), writeTimeoutMs.load());
            // Whatever the write did not take is pushed back into transmit, to be tried on a later
            // pass.
            if (static_cast<std::int64_t>(r.count) < taken)
                transmit.Push(buffer + r.count, taken - static_cast<std::int64_t>(r.count), false);
        }
    }
    {
        MAutoLock lock(receiveLock);
        for (int i = 0; i < kReadsPerPass; ++i) {
            // A zero timeout returns only bytes already waiting, so the pass never blocks on
            // reading.
            const SerialIoResult r = port.Read(buffer, kChunk, 0);
            // A hangup is kept across the reads; any error or an empty read ends reading for this
            // pass.
            hungUp = hungUp || IsHangup(r.error);
            if (r.count == 0 || r.error != 0)
                break;
            received.Push(buffer, static_cast<std::int64_t>(r.count));
            lastReceive.store(TickMilliseconds());
        }
    }
    // An idle pass sleeps 1 ms, so an open but quiet link does not spin the CPU.
    if (received.Size() == 0 && transmit.Size() == 0)
        std::this_thread::sleep_for(1ms);
    // Decoding runs before the hangup check, so reports received before a hangup are still
    // handled.
    DecodeReports();
    if (receivingGarbage.load()) {
        WriteLogLine(log, "Legacy link: the line carries no readable reports; link closed");
        closed.store(true);
        connected.store(false);
        converterRunning.store(false);
        port.Close();
        return;
    }

    if (hungUp) {
        // The device is gone (unplugged, or its terminal closed); no test can bring it back.
        closed.store(true);
        connected.store(false);
        converterRunning.store(false);
        port.Close();
        return;
    }
    // Unsigned milliseconds since lastReceive.
    const std::uint64_t silence = TickMilliseconds() - lastReceive.load();
    // A converter that stops sending has failed; the test would stop it for good, so end the link.
    const bool lost = converterRunning.load() && silence > static_cast<std::uint64_t>(OldDevice::kSamplingSilenceMs);
    // Example: with the converter idle and the 3000 ms default, 3200 ms of silence runs LinkTest,
    // and a failed test closes the link. With the converter running, 1200 ms of silence closes it
    // without a test. LinkTest runs only when the link timeout has passed.
    if (lost || (silence > static_cast<std::uint64_t>(linkTimeoutMs.load()) && !LinkTest())) {
        closed.store(true);
        connected.store(false);
        converterRunning.store(false);
        port.Close();
    }
}

// Holding both queue locks keeps an I/O pass from interleaving. It drops every queued and buffered
// byte, then writes a Stop frame followed by a Ping frame with a random value below 1000. It then
// reads one 5-byte report within writeTimeoutMs / 10 + 1 ms, which is 201 ms at the 2000 ms
// default.
bool OldLinkCore::LinkTest()
{
    MAutoLock rx(receiveLock);
    MAutoLock tx(transmitLock);
    received.Clear();
    transmit.Clear();
    port.Purge(true, true);
    // One generator per thread, since Open's caller and the I/O thread both run link tests.
    thread_local std::minstd_rand random(static_cast<unsigned>(TickMilliseconds() ^ reinterpret_cast<std::uintptr_t>(&random)));
    const auto ping = static_cast<std::uint16_t>(random() % 1000);
    // Bytes 0–2 hold the Stop frame with data 0; byte 3 holds the Ping code, and bytes 4–5 get its
    // value in little-endian order.
    std::uint8_t frames[2 * OldDevice::kCommandSize] = {DeviceCode::Stop, 0, 0, DeviceCode::Ping};
    WriteLe16(frames + 4, ping);
    port.Write(frames, sizeof frames, writeTimeoutMs.load());
    std::uint8_t reply[OldDevice::kReportSize] = {};
    std::size_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(writeTimeoutMs.load() / 10 + 1);
    while (got < sizeof reply && !stopping.load()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        const SerialIoResult r = port.Read(reply + got, sizeof reply - got, static_cast<int>(left.count()));
        got += r.count;
        // Reading stops on an error, or when a read returns nothing within the time left.
        if (r.error != 0 || r.count == 0)
            break;
    }
    // Silence is counted from the test whether it passed or failed, so a passed test gives the
    // link a fresh timeout.
    lastReceive.store(TickMilliseconds());
    // Drops any bytes that arrived after the echo.
    port.Purge(true, true);
    // Only a whole echo counts: an empty reply must not pass for ping value 0.
    return got == sizeof reply && reply[0] == DeviceCode::Ping && ReadLe16(reply + 1) == ping;
}

// Sets closed under runMutex and wakes the thread, then waits up to the given time for busy to
// clear. On a timeout it returns false and closed stays true.
bool OldLinkCore::StopLoop(std::chrono::milliseconds wait)
{
    std::unique_lock lock(runMutex);
    closed.store(true);
    runChanged.notify_all();
    return runChanged.wait_for(lock, wait, [this] { return !busy; });
}

// Pops only whole 5-byte reports, so a partial one waits in the queue for the next pass. It also
// stops as soon as any path sets closed.
void OldLinkCore::DecodeReports()
{
    std::uint8_t report[OldDevice::kReportSize];
    while (!closed.load() && received.Size() >= OldDevice::kReportSize) {
        if (received.Pop(report, sizeof report) != static_cast<std::int64_t>(sizeof report))
            break;
        // Every decoded report counts 5 bytes toward the garbage window.
        NoteBytes(sizeof report, 0);
        Decode(report);
    }
    const std::uint64_t now = TickMilliseconds();
    // Example: a keepalive last queued at tick 10000 is queued again at tick 11001; the next pass
    // writes it.
    if (now - lastKeepalive.load() > static_cast<std::uint64_t>(kKeepaliveAfterMs)) {
        lastKeepalive.store(now);
        Queue(DeviceCode::Keepalive, 0);
    }
}

// Report layout: byte 0 is the code, bytes 1–2 are data1 and bytes 3–4 are data2, both
// little-endian.
void OldLinkCore::Decode(const std::uint8_t *report)
{
    const std::uint16_t data1 = ReadLe16(report + 1);
    const std::uint16_t data2 = ReadLe16(report + 3);
    SampleDataHandler *handler = sampleHandler.load();
    switch (report[0]) {
    // Right-channel reports feed lead II, whose counters advance the acquisition clock in the
    // handler.
    case DeviceCode::LegacyRightChannel:
        // The old firmware puts the sample first and the counter second.
        if (handler)
            handler->Handle(DeviceCode::SampleII, data2, data1);
        return;
    case DeviceCode::LegacyLeftChannel:
        if (handler)
            handler->Handle(DeviceCode::SampleIII, data2, data1);
        return;
    case DeviceCode::Ping:
        // Pings echoed during normal passes land here; LinkTest reads its own echo straight from
        // the port.
        pingEcho.store(data1);
        return;
    case DeviceCode::Version:
        firmwareVersion.store(data1);
        return;
    case DeviceCode::EepromRead:
        eepromAddress.store(data1);
        eepromData.store(data2);
        return;
    default: {
        // Nothing after an unknown report can be trusted to start on a report boundary.
        const std::int64_t rest = received.Size();
        received.Clear();
        queueFlushes.fetch_add(1, std::memory_order_relaxed);
        // Example: an unknown report with 12 bytes still queued adds 12 consumed here plus the 5
        // counted by DecodeReports, and 17 discarded, so every byte after the last good report is
        // counted as thrown away.
        const std::uint64_t dropped = rest > 0 ? static_cast<std::uint64_t>(rest) : 0;
        NoteBytes(dropped, OldDevice::kReportSize + dropped);
        return;
    }
    }
}

// Only the I/O thread calls it, and Open resets the window while the loop is stopped. Example: if
// the window reaches 5004 consumed with 2600 discarded, then 5200 > 5004 flags garbage; with 2400
// discarded it does not. Either way the window starts over.
void OldLinkCore::NoteBytes(std::uint64_t consumed, std::uint64_t discarded)
{
    windowConsumed += consumed;
    windowDiscarded += discarded;
    if (windowConsumed < OldDevice::kGarbageWindowBytes)
        return;
    if (2 * windowDiscarded > windowConsumed)
        receivingGarbage.store(true);
    windowConsumed = 0;
    windowDiscarded = 0;
}

bool OldLinkCore::Queue(std::uint8_t code, std::uint16_t data)
{
    // Frame: the code in byte 0, then data in little-endian order in bytes 1–2.
    std::uint8_t frame[OldDevice::kCommandSize] = {code};
    WriteLe16(frame + 1, data);
    // True only when all 3 bytes fit in the queue.
    return transmit.Push(frame, sizeof frame) == static_cast<std::int64_t>(sizeof frame);
}

// ---- OldDevice ----

OldDevice::OldDevice(PortResolver resolver, MLogHook log)
    : core_(std::make_shared<OldLinkCore>(std::move(resolver))), threads_(log)
{
    // Set before the thread starts, so the thread never sees an empty hook replaced under it.
    core_->log = std::move(log);
    // Set before the start, so the thread's final store of false cannot be overwritten afterwards.
    core_->ioRunning.store(true);
    ioThread_ = threads_.StartThread([core = core_] { return core->IoThread(); });
    // A zero handle means the thread never started, and Open and Close will refuse.
    if (ioThread_ == 0)
        core_->ioRunning.store(false);
}

OldDevice::~OldDevice()
{
    // stopping is set first, so once StopLoop ends the pass loop, IoThread leaves its outer loop
    // instead of waiting again.
    core_->stopping.store(true);
    core_->StopLoop(kStopLoopWait);
    // Waits up to 1 s for the thread to finish.
    threads_.StopThread(ioThread_, kThreadGrace);
}

void OldDevice::SetPortNumber(int port) { core_->portNumber = port; }
int OldDevice::PortNumber() const { return core_->portNumber; }
// Takes effect at the next Open, which passes settings to the port.
void OldDevice::SetBaudRate(int baudRate) { core_->settings.baudRate = baudRate; }
void OldDevice::SetLinkTimeoutMs(int ms) { core_->linkTimeoutMs.store(ms); }
void OldDevice::SetWriteTimeoutMs(int ms) { core_->writeTimeoutMs.store(ms); }
int OldDevice::LastOpenError() const { return core_->lastOpenError.load(); }
MCriticalSection &OldDevice::LinkLock() { return core_->linkLock; }

// The lock makes this wait for any Open, Close or SendCommand in progress.
bool OldDevice::Connected() const
{
    MAutoLock lock(core_->linkLock);
    return core_->connected.load();
}

bool OldDevice::Open()
{
    OldLinkCore &c = *core_;
    if (!c.ioRunning.load())
        return false;
    MAutoLock link(c.linkLock);
    // The port is shared with the I/O thread, so it may not be reopened until the thread has let
    // go.
    if (!c.StopLoop(kStopLoopWait)) {
        WriteLogLine(c.log, "Legacy link: the I/O thread did not let go of the port");
        return false;
    }
    c.connected.store(false);
    c.converterRunning.store(false);
    c.receivingGarbage.store(false);
    // These are the I/O thread's counters; writing them is possible only because the loop is
    // stopped here.
    c.windowConsumed = 0;
    c.windowDiscarded = 0;
    c.stopSent.store(false);
    c.port.Close();
    const int port = c.portNumber;
    // A port number below 1 yields an empty path, and a resolver takes precedence over
    // SerialPortPath.
    const std::string path = port < 1 ? std::string() : c.resolver ? c.resolver(port) : SerialPortPath(port);
    const int error = c.port.Open(path, c.settings);
    // Stored on success too, so 0 clears an earlier error.
    c.lastOpenError.store(error);
    if (error != 0)
        return false;
    c.received.Clear();
    c.transmit.Clear();
    // A failed test leaves the port closed, connected false and closed true.
    if (!c.LinkTest()) {
        c.port.Close();
        return false;
    }
    // The first keepalive follows about 1 s after a successful open.
    c.lastKeepalive.store(TickMilliseconds());
    {
        // Both flags change under runMutex, so the thread's wait predicate sees them together.
        std::lock_guard lock(c.runMutex);
        c.connected.store(true);
        c.closed.store(false);
    }
    // Wakes the thread at once instead of after up to 50 ms.
    c.runChanged.notify_all();
    return true;
}

// Returns true even when the thread did not stop in time. closed stays set, so the thread leaves
// its pass loop and closes the port on its own.
bool OldDevice::Close()
{
    OldLinkCore &c = *core_;
    if (!c.ioRunning.load())
        return false;
    MAutoLock link(c.linkLock);
    if (!c.StopLoop(kStopLoopWait))
        WriteLogLine(c.log, "Legacy link: the I/O thread did not stop in time");
    c.connected.store(false);
    c.converterRunning.store(false);
    return true;
}

// ---- OldDeviceCommands ----

OldDeviceCommands::OldDeviceCommands(PortResolver resolver, MLogHook log) : OldDevice(std::move(resolver), std::move(log))
{
    // Each entry holds a code, the name SendCommandByName matches, and help text. SendCommand
    // refuses any code missing from the table.
    commands_ = {
        {DeviceCode::Stop, "stop", u"зацикливает контроллер, ничего не выдает в порт ЮАРТ"},
        {DeviceCode::Ping, "ping", u"вызывает повтор контроллером полученного после команды байта"},
        {DeviceCode::Version, "ver", u"возвращает пользователю версию прошивки устройства"},
        {DeviceCode::Keepalive, "keepalive", u"вызывайте, чтобы устройство знало о наличии подключения"},
        {DeviceCode::EepromWrite, "eewrite",
         u"save 1 byte of user data in eeprom. addr = (cmd.data >> 8) & 0xFF; data = cmd.data & 0xFF;"},
        {DeviceCode::EepromRead, "eeread",
         u"read 1 byte of user data from eeprom. addr = cmd.data; rep.data1 = addr; rep.data2 = data; or error value "
         u"rep.data2 = 0xFFFF;"},
        {DeviceCode::LegacyStartAdc, "startadc", u"Запуск чтения данных с АЦП"},
        {DeviceCode::LegacyRightChannel, "rchreport", u"Данные АЦП правого канала"},
        {DeviceCode::LegacyLeftChannel, "lchreport", u"Данные АЦП левого канала"},
    };
}

// Decode loads the pointer again for each report.
void OldDeviceCommands::SetSampleHandler(SampleDataHandler *handler) { core_->sampleHandler.store(handler); }

bool OldDeviceCommands::SendCommand(std::uint8_t code, std::uint16_t data)
{
    OldLinkCore &c = *core_;
    MAutoLock link(c.linkLock);
    if (!c.connected.load())
        return false;
    bool known = false;
    for (const Command &command : commands_)
        known = known || command.code == code;
    if (!known || !c.Queue(code, data))
        return false;
    // Clearing converterRunning before the frame leaves keeps the sampling-silence check from
    // closing the link as the samples stop.
    if (code == DeviceCode::Stop) {
        c.stopSent.store(true);
        c.converterRunning.store(false);
    }
    // Waits up to about 500 ms for the I/O thread to drain transmit, which may also hold
    // keepalives. The call returns true even if the wait runs out.
    for (int i = 0; i < kSendWaitMs && c.transmit.Size() > 0; ++i)
        std::this_thread::sleep_for(1ms);
    // The sampling-silence check starts only after the drain wait.
    if (code == DeviceCode::LegacyStartAdc)
        c.converterRunning.store(true);
    return true;
}

// The first entry with an exactly equal name is used; an unknown name returns false.
bool OldDeviceCommands::SendCommandByName(const std::string &name, std::uint16_t data)
{
    for (const Command &command : commands_) {
        if (command.name == name)
            return SendCommand(command.code, data);
    }
    return false;
}

// Resets the version to -1, sends ver, and polls up to about 1000 ms for Decode to store a reply.
// It returns -1 when there was no reply or no link.
int OldDeviceCommands::QueryVersion()
{
    OldLinkCore &c = *core_;
    MAutoLock link(c.linkLock);
    c.firmwareVersion.store(-1);
    if (SendCommandByName("ver")) {
        for (int i = 0; i < kVersionWaitMs && c.firmwareVersion.load() < 0; ++i)
            std::this_thread::sleep_for(1ms);
    }
    return c.firmwareVersion.load();
}

int OldDeviceCommands::FirmwareVersion() const { return core_->firmwareVersion.load(); }
int OldDeviceCommands::PingEcho() const { return core_->pingEcho.load(); }
int OldDeviceCommands::EepromAddress() const { return core_->eepromAddress.load(); }
int OldDeviceCommands::EepromData() const { return core_->eepromData.load(); }
bool OldDeviceCommands::StopSent() const { return core_->stopSent.load(); }
std::uint64_t OldDeviceCommands::QueueFlushes() const { return core_->queueFlushes.load(); }

// Applies the baud rate and default timeouts, then tries ports 1 to 99 until one stays connected.
// A throwaway SerialDevice first checks that the port opens at all, before the full Open with its
// link test. A version mismatch closes the link, which clears connected, so the scan goes on.
bool OldDeviceCommands::PortScan(int expectedVersion, int baudRate, const DeviceLog &log)
{
    OldLinkCore &c = *core_;
    MAutoLock link(c.linkLock);
    SetBaudRate(baudRate);
    SetLinkTimeoutMs(kDefaultLinkTimeoutMs);
    SetWriteTimeoutMs(kDefaultWriteTimeoutMs);
    for (int port = 1; port <= kScanPorts && !c.connected.load(); ++port) {
        const std::string path = c.resolver ? c.resolver(port) : SerialPortPath(port);
        SerialDevice probe;
        if (probe.Open(path, c.settings) != 0)
            continue;
        probe.Close();
        SetPortNumber(port);
        if (!Open())
            continue;
        log.Translated(u"Обнаружено устройство на порту СОМ", MString(port));
        const int version = QueryVersion();
        if (version == expectedVersion) {
            log.Translated(u"Поддерживаемая версия устройства: ", MString(version));
            break;
        }
        log.Translated(u"Неподдерживаемая версия устройства: ", MString(version));
        Close();
    }
    if (!c.connected.load())
        log.Translated(u"Совместимых устройств не найдено");
    return c.connected.load();
}

} // namespace OldCom
