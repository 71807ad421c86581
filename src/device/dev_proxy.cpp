/*
 * Chooses and drives one of three attachment links (the command protocol, the legacy protocol or a
 * raw sample stream) behind one set of calls. FindDevice tries one kind per attempt, moves through
 * the kinds, and saves the kind that answered in the settings. Each kind has its own port scan,
 * and every link turns port numbers into paths through the same list, which is refreshed before
 * each attempt. Once a link is found, its firmware and hardware values choose the input scaling
 * that SetupAndStartConverter sets. In stream mode, ServiceStream feeds the port's bytes to the
 * decoder. Later calls dispatch on stream_ first and commandProtocol_ second.
 */
#include "device/dev_proxy.h"

#include "device/device_codes.h"
#include "foundation/mclock.h"
#include "platform/serial_io.h"
#include "platform/serial_ports.h"

#include <cerrno>
#include <unistd.h>
#include <thread>

namespace {
using namespace std::chrono_literals;

constexpr int kStreamWaitSteps = 50; // of 10 ms
constexpr std::size_t kStreamProbeBytes = 1000;
constexpr auto kStartAdcRetryPause = 100ms;

// The port's name in the scan's English lines, in Latin letters: a search of the log for "COM"
// finds it.
const MString kComText = u"COM";

// The stream port's receive ring as the decoder sees it.
class SerialPortSource : public StreamByteSource {
public:
    // Forwards each call to the stream port it refers to.
    explicit SerialPortSource(CSerialPort &port) : port_(port) {}
    CCritSection &RingLock() override { return port_.RingLock(); }
    std::size_t ReceivedCount() override { return port_.ReceivedCount(); }
    std::size_t TakeReceived(std::uint8_t *buffer, std::size_t size) override { return port_.TakeReceived(buffer, size); }
    std::size_t PutBackReceived(std::size_t size) override { return port_.PutBackReceived(size); }

private:
    CSerialPort &port_;
};

} // namespace

DevProxy::DevProxy(AcquisitionClock &clock, std::span<TimeInterpolator> inputs, DeviceLog log,
                   DeviceSettings *settings, DevProxyOptions options)
    : clock_(clock), inputs_(inputs), log_(std::move(log)), settings_(settings), options_(std::move(options)),
      samples_(clock, inputs), commands_([this](int port) { return ResolvePort(port); }),
      legacy_([this](int port) { return ResolvePort(port); }), streamPort_([this](int port) { return ResolvePort(port); }),
      decoder_(samples_), streamSource_(std::make_unique<SerialPortSource>(streamPort_))
{
    legacy_.SetSampleHandler(&samples_);
    // StartAdc and every user command from FirstUserCommand to LastUserCommand are passed to
    // samples_ with their two data values.
    const ReportHandler toSamples = [this](const DeviceReport &r) { samples_.Handle(r.code, r.data1, r.data2); };
    commands_.RegisterCommand(DeviceCode::StartAdc, toSamples, u"startadc", u"Запуск чтения данных с АЦП");
    for (int code = DeviceCode::FirstUserCommand; code <= DeviceCode::LastUserCommand; ++code)
        commands_.RegisterCommand(static_cast<std::uint8_t>(code), toSamples, MString(u"user_cmd_") + MString(code),
                                  u"additional device command");
    // Fills the port list at once, so the resolvers work before the first FindDevice.
    RefreshPortList();
}

DevProxy::~DevProxy()
{
    // The links stop their threads in their own destructors; the stream port first, as it asks
    // this object for port paths.
    streamPort_.RequestClose();
}

void DevProxy::RefreshPortList()
{
    std::vector<std::string> list = options_.portList ? options_.portList() : SerialPortPaths();
    std::lock_guard lock(portsMutex_);
    ports_ = std::move(list);
}

std::string DevProxy::ResolvePort(int port) const
{
    std::lock_guard lock(portsMutex_);
    // Port numbers are one-based: port 1 is ports_[0]. Zero, a negative number or a number past
    // the list gives an empty path.
    if (port < 1 || static_cast<std::size_t>(port) > ports_.size())
        return std::string();
    return ports_[static_cast<std::size_t>(port - 1)];
}

std::string DevProxy::PortPath() const { return ResolvePort(port_); }

const char *DevProxy::VariantName() const
{
    if (stream_)
        return "stream";
    return commandProtocol_ ? "command" : "legacy";
}

bool DevProxy::HasChestLead() const { return firmware_ == 10 && (hardware_ == 3 || hardware_ == 5); }
bool DevProxy::HasAuxInputs() const { return firmware_ == 10 && hardware_ == 2; }

bool DevProxy::ScanCommandPorts(int baudRate, int preferredPort)
{
    // The link lock is held for the whole scan, so no other open or close of the command link runs
    // meanwhile.
    MAutoLock link(commands_.LinkLock());
    commands_.SetBaudRate(baudRate);
    commands_.SetByteSize(8);
    commands_.SetStopBits(kStopBitsOne);
    commands_.SetLinkTimeoutMs(ComDevice::kDefaultLinkTimeoutMs);
    commands_.SetReplyTimeoutMs(ComDevice::kDefaultReplyTimeoutMs);
    log_.Plain(MString(u"Searching for supported devices at speed ") + MString(baudRate));
    const SerialSettings probeSettings{baudRate, 8, kParityNone, kStopBitsOne};
    for (int i = 0; i < kCommandScanPorts && !commands_.IsConnected(); ++i) {
        // The first pass tries preferredPort, and later passes try ports 1 to kCommandScanPorts -
        // 1. A preferredPort below 1 is skipped, and a preferred port that failed is tried again
        // in its turn.
        const int port = i == 0 ? preferredPort : i;
        if (port < 1)
            continue;
        const std::string path = ResolvePort(port);
        SerialDevice probe;
        // A separate probe open checks that the port exists and opens before the slower link open;
        // ENOENT (no such port) is not logged.
        const int error = probe.Open(path, probeSettings);
        if (error != 0) {
            if (error != ENOENT)
                log_.Plain(MString(u"Port ") + MString::FromUtf8(path) + u", error: " + MString(error));
            continue;
        }
        log_.Plain(MString(u"Testing port ") + kComText + MString(port));
        // Closed before commands_.Open, which opens the same path.
        probe.Close();
        commands_.SetPortNumber(port);
        if (!commands_.Open())
            continue;
        log_.Plain(MString(u"The device found at the port ") + kComText + MString(port));
        const std::uint64_t acknowledged = commands_.Acknowledgements();
        const int version = commands_.QueryVersion();
        // Only versions 1 to 19 go on to the acknowledgement check.
        if (version >= 1 && version <= 19) {
            // The older firmware also echoes a ping and answers "ver" when the 5-byte frames happen
            // to line up, but it never acknowledges a command; it belongs to the legacy scan.
            bool acknowledges = commands_.Acknowledgements() > acknowledged;
            // Waits up to ReplyTimeoutMs / 10 + 1 steps of 10 ms: with the 300 ms default, that is
            // 31 steps, about 310 ms.
            for (int step = 0; !acknowledges && step < commands_.ReplyTimeoutMs() / 10 + 1; ++step) {
                std::this_thread::sleep_for(10ms);
                acknowledges = commands_.Acknowledgements() > acknowledged;
            }
            if (acknowledges) {
                log_.Plain(MString(u"Supported Device ver.: ") + MString(version));
                port_ = port;
                break;
            }
            log_.Plain(MString(u"No acknowledgement from the device at the port ") + kComText + MString(port));
        } else {
            log_.Plain(MString(u"Unsupported Device ver.: ") + MString(version));
        }
        // A port that opened but was not accepted is closed before the next one is tried.
        commands_.Close();
    }
    if (!commands_.IsConnected())
        log_.Plain(u"No supported devices were found!");
    return commands_.IsConnected();
}

bool DevProxy::LooksLikeStream(const std::uint8_t *bytes, std::size_t count)
{
    // Looks for two sync words ten bytes apart. i + 20 < count keeps both reads inside the buffer,
    // so with 1000 bytes, offsets up to 979 are tried.
    for (std::size_t i = 0; i + 20 < count; ++i) {
        if (ReadLe16(bytes + i) == StreamDecoder::kSync && ReadLe16(bytes + i + 10) == StreamDecoder::kSync)
            return true;
    }
    return false;
}

bool DevProxy::ScanStreamPorts()
{
    streamPort_.SetParameters(kStreamBaudRate, 8, kStopBitsOne, kParityNone);
    std::vector<std::uint8_t> bytes(kStreamProbeBytes);
    for (int port = 1; port <= kStreamScanPorts; ++port) {
        // A port that is not there cannot open; asking the worker would only cost time.
        const std::string path = ResolvePort(port);
        // access only checks that the path exists.
        if (path.empty() || access(path.c_str(), F_OK) != 0)
            continue;
        if (!streamPort_.RequestOpen(port))
            continue;
        streamPort_.ClearReceived();
        // Waits up to kStreamWaitSteps steps of 10 ms, which is 500 ms, for kStreamProbeBytes; a
        // port that sends less is closed without being examined.
        for (int step = 0; step < kStreamWaitSteps && streamPort_.ReceivedCount() < kStreamProbeBytes; ++step)
            std::this_thread::sleep_for(10ms);
        if (streamPort_.ReceivedCount() >= kStreamProbeBytes) {
            // Only the first kStreamProbeBytes bytes are examined, since bytes has that size.
            const std::size_t got = streamPort_.TakeReceived(bytes.data(), bytes.size());
            if (LooksLikeStream(bytes.data(), got)) {
                port_ = port;
                decoder_.Reset(); // what the last connection judged says nothing of this one
                return true;
            }
        }
        CloseStreamPort();
    }
    return false;
}

void DevProxy::CloseStreamPort()
{
    // RequestClose only asks. The loop then polls IsOpen each millisecond for up to
    // kStreamCloseWaitMs and returns even if the port is still open.
    streamPort_.RequestClose();
    // The port's worker must be off the line before another link opens it, or it would read that
    // link's answers.
    for (int i = 0; i < kStreamCloseWaitMs && streamPort_.IsOpen(); ++i)
        std::this_thread::sleep_for(1ms);
}

bool DevProxy::FindDevice()
{
    // When settings exist, the saved kind wins over deviceKind_; a value outside
    // dkStream..dkLegacy becomes dkCommand.
    int kind = settings_ ? settings_->ReadIntSetting(kDeviceKindKey, deviceKind_) : deviceKind_;
    if (kind < dkStream || kind > dkLegacy)
        kind = dkCommand; // any other value means the command protocol, and counts on from there
    port_ = 0;
    for (int attempt = 0; attempt < kFindAttempts; ++attempt) {
        RefreshPortList();
        if (kind == dkStream) {
            stream_ = ScanStreamPorts();
            // commandProtocol_ is set too, but every later check tests stream_ first, so it is
            // never consulted while stream_ is true.
            commandProtocol_ = true;
        } else if (kind == dkLegacy) {
            stream_ = false;
            commandProtocol_ = false;
            if (legacy_.PortScan(kLegacyVersion, kScanBaudRate, log_))
                port_ = legacy_.PortNumber();
        } else {
            commandProtocol_ = true;
            stream_ = false;
            ScanCommandPorts(kScanBaudRate, 0);
        }
        // LinkAlive asks the link that was just scanned, since stream_ and commandProtocol_ were
        // set for this kind above.
        if (LinkAlive()) {
            if (stream_) {
                firmware_ = kStreamFirmware;
                hardware_ = kStreamHardware;
            } else if (commandProtocol_) {
                // HardwareVariant comes from the command link; the legacy branch sets hardware 0.
                firmware_ = commands_.QueryVersion();
                hardware_ = commands_.HardwareVariant();
            } else {
                firmware_ = legacy_.QueryVersion();
                hardware_ = 0;
            }
            samples_.SetFirmwareVersion(firmware_);
            deviceKind_ = kind;
            if (settings_)
                settings_->WriteIntSetting(kDeviceKindKey, kind);
            return true;
        }
        // A failed attempt moves to the next kind value, wrapping from dkLegacy back to dkStream.
        kind = kind == dkLegacy ? dkStream : kind + 1;
        // No pause follows the last attempt.
        if (attempt + 1 < kFindAttempts)
            std::this_thread::sleep_for(options_.passPause);
    }
    // After every attempt fails, the next search starts with the stream kind.
    port_ = 0;
    deviceKind_ = dkStream;
    if (settings_)
        settings_->WriteIntSetting(kDeviceKindKey, dkStream);
    return false;
}

bool DevProxy::LinkAlive()
{
    if (stream_) {
        // Alive means open, a byte within the last kStreamAliveMs, and no garbage verdict from the
        // decoder.
        return streamPort_.IsOpen() && TickMilliseconds() - streamPort_.LastReceiveTick() < kStreamAliveMs &&
               !decoder_.ReceivingGarbage();
    }
    if (commandProtocol_)
        return commands_.IsConnected();
    return legacy_.Connected();
}

int DevProxy::SendByName(const MString &name, std::uint16_t argument)
{
    // The stream link takes no commands; any name counts as sent.
    if (stream_)
        return 1;
    if (commandProtocol_)
        return commands_.SendCommandByName(name, argument);
    // The legacy link's true or false becomes 1 or 0.
    return legacy_.SendCommandByName(name.ToUtf8(), argument) ? 1 : 0;
}

int DevProxy::FirmwareVersion()
{
    if (stream_)
        return kStreamFirmware;
    if (commandProtocol_)
        return commands_.QueryVersion();
    return legacy_.QueryVersion();
}

void DevProxy::CloseLink()
{
    if (stream_) {
        CloseStreamPort();
        decoder_.Reset();
    } else if (commandProtocol_) {
        commands_.Close();
    } else {
        legacy_.Close();
    }
}

bool DevProxy::SetupAndStartConverter(ConverterHooks *hooks)
{
    log_.Translated(u"Настройка АЦП");
    auto set = [this](int channel, double offset, double scale) {
        // Channels beyond inputs_ are ignored, so a shorter span takes only its own channels.
        if (static_cast<std::size_t>(channel) < inputs_.size())
            inputs_[static_cast<std::size_t>(channel)].SetOffsetScale(offset, scale);
    };
    // Hardware above 2 sets II, III and V; otherwise II, III and the two aux inputs get their own
    // offsets and scales. DI1 and DI2 always pass through with offset 0 and scale 1.
    if (hardware_ > 2) {
        for (const int channel : {InputChannel::II, InputChannel::III, InputChannel::V})
            set(channel, -2047, 0.0026666666666666666);
    } else {
        set(InputChannel::II, -512, 0.0034482758620689655);
        set(InputChannel::III, -512, 0.0034482758620689655);
        set(InputChannel::AI1, 0, 0.001075268817204301);
        set(InputChannel::AI2, 0, 0.001075268817204301);
    }
    set(InputChannel::DI1, 0, 1);
    set(InputChannel::DI2, 0, 1);
    // hooks may be null; when given, the filters, live buffer and cardiogram are reset before the
    // converter starts.
    if (hooks) {
        hooks->ResetFiltersAndApplyPreset();
        hooks->RewindLiveBuffer();
        hooks->ClearCardiogram();
    }

    log_.Translated(u"Запуск преобразования АЦП");
    // Up to kStartAdcAttempts tries, 100 ms apart; in stream mode the first try succeeds because
    // SendByName returns 1. When all tries fail, the link is closed.
    for (int attempt = 0; attempt < kStartAdcAttempts; ++attempt) {
        if (SendByName(u"startadc")) {
            log_.Translated(u"Запуск АЦП OK");
            return true;
        }
        log_.Translated(u"Запуск АЦП не выполнен!");
        std::this_thread::sleep_for(kStartAdcRetryPause);
    }
    CloseLink();
    return false;
}

void DevProxy::ServiceStream()
{
    // Does nothing unless the stream link is the alive one, so calling it with any other link
    // active is harmless.
    if (!stream_ || !LinkAlive())
        return;
    // Runs the decoder over the bytes the stream port has received.
    decoder_.Run(*streamSource_);
    // A line that carries nothing but noise is no link; closing it lets the watcher say so.
    if (decoder_.ReceivingGarbage()) {
        log_.Plain(u"Stream port: no readable frames; port closed");
        CloseStreamPort();
    }
}
