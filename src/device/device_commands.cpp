/*
 * Implements the command protocol's link. Commands go out as five-byte frames of a code and two
 * little-endian words. A report thread parses the received queue into short reports and long
 * reports, which have a header and then a checksummed payload. Decode stores version, ping, eeprom
 * and acknowledgement results in the shared core's atomics, which SendCommand, QueryVersion and
 * the getters poll, and passes other codes to handlers in the command table. Bytes that cannot be
 * parsed are counted, so that a line carrying mostly garbage gets flagged.
 */
#include "device/device_commands.h"

#include "device/com_link_core.h"
#include "device/device_codes.h"
#include "foundation/mclock.h"

#include <random>

namespace {
using namespace std::chrono_literals;

constexpr auto kThreadGrace = 1000ms;
constexpr int kStopFrames = 3;
constexpr auto kStopPause = 20ms;
constexpr int kPingAttempts = 10;
constexpr auto kPingPause = 10ms;
// How long one ping waits for its five-byte echo.
constexpr int kEchoWaitMs = 60;

// Byte 0 is the code, bytes 1-2 are data and bytes 3-4 are data2, low byte first; e.g. code 101
// with data 300 gives 101, 44, 1, 0, 0.
void MakeFrame(std::uint8_t (&frame)[ComDevice::kFrameSize], std::uint8_t code, std::uint16_t data, std::uint16_t data2)
{
    frame[0] = code;
    WriteLe16(frame + 1, data);
    WriteLe16(frame + 3, data2);
}

std::uint16_t NextPingValue()
{
    thread_local std::minstd_rand random(static_cast<unsigned>(TickMilliseconds() ^ reinterpret_cast<std::uintptr_t>(&random)));
    // The result falls in 100..1099 and is never 0.
    return static_cast<std::uint16_t>(random() % 1000 + 100);
}

// Both queues stay locked for the test, so nothing else reaches the line meanwhile.
class QueuePairLock {
public:
    QueuePairLock(MQueue &a, MQueue &b) : a_(a), b_(b)
    {
        a_.Lock();
        b_.Lock();
    }
    ~QueuePairLock()
    {
        b_.Unlock();
        a_.Unlock();
    }
    QueuePairLock(const QueuePairLock &) = delete;
    QueuePairLock &operator=(const QueuePairLock &) = delete;

private:
    MQueue &a_;
    MQueue &b_;
};

bool PingLinkTest(ComLinkCore &c, bool fromLoop)
{
    QueuePairLock locks(c.received, c.transmit);
    std::uint8_t frame[ComDevice::kFrameSize];
    MakeFrame(frame, DeviceCode::Stop, 0, 0);
    // Three stop frames 20 ms apart end the attachment's current task, so the line is quiet before
    // the ping.
    for (int i = 0; i < kStopFrames; ++i) {
        c.WriteDirect(frame, sizeof frame);
        std::this_thread::sleep_for(kStopPause);
    }
    const std::uint16_t ping = NextPingValue();
    MakeFrame(frame, DeviceCode::Ping, ping, 0);
    bool match = false;
    // There are at most ten attempts, each a 10 ms pause plus a read of up to 60 ms, so about 700
    // ms at worst. The loop ends early on a match or when the test is aborted.
    for (int attempt = 0; attempt < kPingAttempts && !match && !c.TestAborted(fromLoop); ++attempt) {
        c.WriteDirect(frame, sizeof frame);
        std::this_thread::sleep_for(kPingPause);
        std::uint8_t reply[ComDevice::kFrameSize] = {};
        // A whole echo report or nothing: stale bytes of a short read never count as an answer.
        match = c.ReadDirect(reply, sizeof reply, kEchoWaitMs) == sizeof reply && reply[0] == DeviceCode::Ping &&
                ReadLe16(reply + 1) == ping;
    }
    // Both timestamps restart at the end of the test, so ParseStep's keepalive timer counts from
    // here.
    const std::uint64_t now = TickMilliseconds();
    c.lastReceive.store(now);
    c.lastTransmit.store(now);
    return match;
}
} // namespace

std::uint8_t LongReportChecksum(const DeviceReport &report)
{
    // Example: code 200, data1 0x0102, length 2 and payload 3, 4 give 200+2+1+2+3+4 = 212; the
    // checksum byte itself is left out.
    unsigned sum = report.code + (report.data1 & 0xFF) + (report.data1 >> 8) + report.length;
    const int length = report.length > DeviceReport::kMaxPayload ? DeviceReport::kMaxPayload : report.length;
    for (int i = 0; i < length; ++i)
        sum += report.payload[static_cast<std::size_t>(i)];
    return static_cast<std::uint8_t>(sum & 0xFF);
}

// ---- core: the report thread ----

unsigned ComLinkCore::ReportThread()
{
    reportThreadId.store(std::this_thread::get_id());
    pending = DeviceReport{};
    while (!stopping.load()) {
        // The thread sleeps only after a pass that decoded nothing, so a busy line is drained
        // without pause and an idle one does not spin.
        if (!ParseStep())
            std::this_thread::sleep_for(1ms);
    }
    return 0;
}

void ComLinkCore::NoteBytes(std::uint64_t consumed, std::uint64_t discarded)
{
    // Bytes are judged in windows of at least 5000 consumed. E.g. 5002 consumed with 2600
    // discarded sets receivingGarbage, since 5200 > 5002. The flag is never cleared here, and both
    // counters restart after each full window.
    windowConsumed += consumed;
    windowDiscarded += discarded;
    if (windowConsumed < DeviceCommands::kGarbageWindowBytes)
        return;
    if (2 * windowDiscarded > windowConsumed && connected.load())
        receivingGarbage.store(true);
    windowConsumed = 0;
    windowDiscarded = 0;
}

bool ComLinkCore::ParseStep()
{
    if (!connected.load())
        return false;
    const std::uint64_t generation = openGeneration.load();
    // When openGeneration moves on, the half-read report and the window counts are dropped, so
    // bytes from before and after the change never join into one report.
    if (generation != pendingGeneration) {
        pending = DeviceReport{};
        pendingGeneration = generation;
        windowConsumed = 0;
        windowDiscarded = 0;
    }
    bool decoded = false;
    while (!closed.load()) {
        // A pending code below 200 means a header is due. A code of 200 or more means a long
        // header was read and its payload is still awaited, possibly over later calls, since
        // pending persists between them.
        if (pending.code < DeviceCode::FirstLongReport) {
            if (received.Size() < DeviceReport::kHeaderSize)
                break;
            std::uint8_t header[DeviceReport::kHeaderSize];
            if (received.Pop(header, sizeof header) != static_cast<std::int64_t>(sizeof header))
                break;
            pending.code = header[0];
            pending.data1 = ReadLe16(header + 1);
            if (pending.code >= DeviceCode::FirstLongReport) {
                pending.data2 = 0;
                pending.checksum = header[3];
                // A length byte above 32 is capped, so any extra bytes are parsed as the next
                // header.
                pending.length = header[4] > DeviceReport::kMaxPayload ? DeviceReport::kMaxPayload : header[4];
                NoteBytes(sizeof header, 0);
                continue; // the payload comes on the next pass
            }
            pending.data2 = ReadLe16(header + 3);
            pending.checksum = 0;
            pending.length = 0;
            NoteBytes(sizeof header, 0);
        } else {
            if (received.Size() < pending.length)
                break;
            if (received.Pop(pending.payload.data(), pending.length) != pending.length)
                break;
            NoteBytes(pending.length, 0);
            // On a bad checksum the header and payload count as discarded, and the report is
            // dropped without reaching Decode.
            if (LongReportChecksum(pending) != pending.checksum) {
                NoteBytes(0, DeviceReport::kHeaderSize + pending.length);
                pending.code = 0;
                break;
            }
        }
        Decode(pending);
        decoded = decoded || pending.code != 0;
        pending.code = 0;
    }

    // Keepalive, so the attachment knows somebody is listening.
    if (TickMilliseconds() - lastTransmit.load() > static_cast<std::uint64_t>(DeviceCommands::kKeepaliveAfterMs) &&
        transmit.Size() < ComDevice::kFrameSize) {
        // A keepalive is queued only while the transmit queue holds less than one frame, so
        // keepalives do not pile up.
        std::uint8_t frame[ComDevice::kFrameSize];
        MakeFrame(frame, DeviceCode::Keepalive, 0, 0);
        transmit.Push(frame, sizeof frame);
    }
    return decoded;
}

void ComLinkCore::Decode(const DeviceReport &report)
{
    if (report.code == 0)
        return;
    // Any nonzero report sets processed, not only code 100, so any report after a send ends
    // SendCommand's wait.
    processed.store(true);
    reportsDecoded.fetch_add(1, std::memory_order_relaxed);
    switch (report.code) {
    case DeviceCode::Processed:
        acknowledgements.fetch_add(1);
        return;
    case DeviceCode::Ping:
        pingEcho.store(report.data1);
        return;
    case DeviceCode::Version:
        hardwareVariant.store(report.data2);
        firmwareVersion.store(report.data1);
        return;
    case DeviceCode::EepromRead:
        eepromAddress.store(report.data1);
        eepromData.store(report.data2);
        return;
    default:
        break;
    }
    {
        // Handlers run on the report thread while tableLock is held.
        MAutoLock lock(tableLock);
        const auto entry = table.find(report.code);
        if (entry != table.end() && entry->second.handler) {
            entry->second.handler(report);
            return;
        }
    }
    // A report nobody knows: what follows it cannot be trusted to start on a report boundary.
    const std::int64_t dropped = received.Size();
    received.Clear();
    queueFlushes.fetch_add(1, std::memory_order_relaxed);
    const std::uint64_t rest = dropped > 0 ? static_cast<std::uint64_t>(dropped) : 0;
    NoteBytes(rest, DeviceReport::kHeaderSize + report.length + rest);
}

// ---- DeviceCommands ----

DeviceCommands::DeviceCommands(PortResolver resolver, MLogHook log) : ComDevice(std::move(resolver), std::move(log))
{
    // The table is filled before the report thread starts, so the first reports already find their
    // entries.
    core_->decodesReports = true;
    core_->linkTest = PingLinkTest;
    RegisterCommand(DeviceCode::Stop, {}, u"stop", u"stops current task");
    RegisterCommand(DeviceCode::Processed, {}, u"processed",
                    u"Only report!!! device must send this report after processing each command");
    RegisterCommand(DeviceCode::Ping, {}, u"ping", u"вызывает повтор контроллером полученного после команды байта");
    RegisterCommand(DeviceCode::Version, {}, u"ver", u"возвращает пользователю версию прошивки устройства");
    RegisterCommand(DeviceCode::Keepalive, {}, u"keepalive", u"вызывайте, чтобы устройство знало о наличии подключения");
    RegisterCommand(DeviceCode::EepromWrite, {}, u"eewrite",
                    u"save 1 byte of user data in eeprom. addr = (cmd.data >> 8) & 0xFF; data = cmd.data & 0xFF;");
    RegisterCommand(DeviceCode::EepromRead, {}, u"eeread",
                    u"read 1 byte of user data from eeprom. addr = cmd.data; rep.data1 = addr; rep.data2 = data; or "
                    u"error value rep.data2 = 0xFFFF;");
    reportThread_ = threads_.StartThread([core = core_] { return core->ReportThread(); });
}

DeviceCommands::~DeviceCommands()
{
    // Setting stopping ends the report loop, and StopThread then waits up to a second for the
    // thread.
    core_->stopping.store(true);
    threads_.StopThread(reportThread_, kThreadGrace);
}

void DeviceCommands::RegisterCommand(std::uint8_t code, ReportHandler handler, const MString &name, const MString &help)
{
    MAutoLock lock(core_->tableLock);
    // operator[] creates the entry for a new code and overwrites every field of an existing one.
    CommandStruct &entry = core_->table[code];
    entry.code = code;
    entry.name = name;
    entry.help = help;
    entry.handler = std::move(handler);
}

std::optional<CommandStruct> DeviceCommands::FindCommand(const MString &name) const
{
    MAutoLock lock(core_->tableLock);
    // This is a linear scan, and the first entry with that name in table order wins. A copy is
    // returned, so callers use it without the lock.
    for (const auto &[code, entry] : core_->table) {
        if (entry.name == name)
            return entry;
    }
    return std::nullopt;
}

std::optional<CommandStruct> DeviceCommands::FindCommand(int code) const
{
    MAutoLock lock(core_->tableLock);
    const auto entry = core_->table.find(code);
    if (entry == core_->table.end())
        return std::nullopt;
    return entry->second;
}

int DeviceCommands::SendCommand(std::uint8_t code, std::uint16_t data, std::uint16_t data2, bool noWait)
{
    ComLinkCore &c = *core_;
    if (!c.connected.load())
        return 0;
    // processed is cleared before sending, so only a report that arrives after this frame counts
    // as the answer.
    c.processed.store(false);
    std::uint8_t frame[kFrameSize];
    MakeFrame(frame, code, data, data2);
    if (!SendFrame(frame))
        return 0;
    int result = 1;
    // The link's own threads never wait: the report thread is the one that would see the answer.
    if (!noWait && !(code >= DeviceCode::Stop && code <= DeviceCode::EepromRead) && !c.OnOwnThread()) {
        // Example: a 500 ms reply timeout gives 51 polls of 10 ms; a timeout of 0 still polls
        // once.
        const int steps = c.replyTimeoutMs.load() / 10 + 1;
        for (int i = 0; i < steps && !c.processed.load(); ++i)
            std::this_thread::sleep_for(10ms);
        result = c.processed.load() ? 1 : 0;
    }
    if (result == 1 && code == DeviceCode::StartAdc)
        c.converterRunning.store(true);
    // The running flag is cleared by any stop that was queued, since stop never waits.
    if (code == DeviceCode::Stop)
        c.converterRunning.store(false);
    return result;
}

int DeviceCommands::SendCommandByName(const MString &name, std::uint16_t data)
{
    const std::optional<CommandStruct> entry = FindCommand(name);
    // Entries with code 0 are never sent; data2 is always 0 on this path.
    if (!entry || entry->code < 1)
        return 0;
    return SendCommand(entry->code, data);
}

int DeviceCommands::QueryVersion()
{
    ComLinkCore &c = *core_;
    MAutoLock link(c.linkLock);
    c.firmwareVersion.store(-1);
    // ver is code 102, which SendCommand does not wait on, so this loop waits up to 100 polls of
    // 10 ms for the Version report. If the send fails, the result is -1 at once.
    if (SendCommandByName(u"ver")) {
        for (int i = 0; i < kVersionWaitSteps && c.firmwareVersion.load() < 0; ++i)
            std::this_thread::sleep_for(10ms);
    }
    return c.firmwareVersion.load();
}

// These getters read values that Decode stored; they never query the attachment.
int DeviceCommands::FirmwareVersion() const { return core_->firmwareVersion.load(); }
int DeviceCommands::PingEcho() const { return core_->pingEcho.load(); }
int DeviceCommands::HardwareVariant() const { return core_->hardwareVariant.load(); }
int DeviceCommands::EepromAddress() const { return core_->eepromAddress.load(); }
int DeviceCommands::EepromData() const { return core_->eepromData.load(); }
std::uint64_t DeviceCommands::Acknowledgements() const { return core_->acknowledgements.load(); }
std::uint64_t DeviceCommands::ReportsDecoded() const { return core_->reportsDecoded.load(); }
std::uint64_t DeviceCommands::QueueFlushes() const { return core_->queueFlushes.load(); }

bool DeviceCommands::LinkTest() { return core_->RunLinkTest(false); }
