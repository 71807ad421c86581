#pragma once
// DevProxy: the device controller. It finds the attachment on the serial ports, decides which of
// its three variants answers (the stream variant on CSerialPort, the command protocol on
// DeviceCommands, the older firmware on OldDeviceCommands), and is what the rest of the program
// talks to: link alive, send by name, version, close, and the converter start. Main thread only;
// the links run their own threads.

#include "device/acquisition_clock.h"
#include "device/device_commands.h"
#include "device/device_log.h"
#include "device/old_device.h"
#include "device/sample_data_handler.h"
#include "device/serial_port.h"
#include "device/stream_decoder.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

enum DeviceKinds { dkStream = 0, dkCommand = 1, dkLegacy = 2 };

inline constexpr const char16_t *kDeviceKindKey = u"DeviceKind";

// The settings store as the controller needs it.
class DeviceSettings {
public:
    virtual ~DeviceSettings() = default;
    // The stored value, or defaultValue when the key is absent; never creates the key.
    virtual int ReadIntSetting(const MString &key, int defaultValue) const = 0;
    virtual void WriteIntSetting(const MString &key, int value) = 0;
};

// What the converter start does to the rest of the signal path.
class ConverterHooks {
public:
    virtual ~ConverterHooks() = default;
    // The three lead filters are reset and the chosen preset applied.
    virtual void ResetFiltersAndApplyPreset() = 0;
    virtual void RewindLiveBuffer() = 0;
    virtual void ClearCardiogram() = 0;
};

struct DevProxyOptions {
    // The machine's serial ports in order (port N is entry N); read afresh for every scan.
    std::function<std::vector<std::string>()> portList;
    // Pause between two variants tried by FindDevice.
    std::chrono::milliseconds passPause{1000};
};

class DevProxy {
public:
    static constexpr int kScanBaudRate = 576000;
    static constexpr int kStreamBaudRate = 460800;
    static constexpr int kCommandScanPorts = 200;
    static constexpr int kStreamScanPorts = 99;
    static constexpr int kLegacyVersion = 6;
    static constexpr int kStreamFirmware = 10;
    static constexpr int kStreamHardware = 5;
    static constexpr int kStreamAliveMs = 1000;
    static constexpr int kFindAttempts = 3;
    static constexpr int kStartAdcAttempts = 11;
    static constexpr int kStreamCloseWaitMs = 1000;

    // inputs: the input resamplers the samples go to (at least seven, II, III, AI1, AI2, DI1, DI2, V).
    DevProxy(AcquisitionClock &clock, std::span<TimeInterpolator> inputs, DeviceLog log, DeviceSettings *settings,
             DevProxyOptions options = {});
    ~DevProxy();
    DevProxy(const DevProxy &) = delete;
    DevProxy &operator=(const DevProxy &) = delete;

    // Tries the variants, starting with the stored "DeviceKind"; true with a link alive.
    bool FindDevice();
    bool LinkAlive();
    // Stream variant: nothing to send, true. Otherwise the link's send by name (1 or true on success).
    int SendByName(const MString &name, std::uint16_t argument = 0);
    // 10 for the stream variant; otherwise the link is asked.
    int FirmwareVersion();
    void CloseLink();

    // Offsets and scales into the input resamplers, filters and view reset, then "startadc" up to
    // eleven times; the link is closed when it never starts. True when started.
    bool SetupAndStartConverter(ConverterHooks *hooks);
    // The stream task's work: decodes what the stream port received.
    void ServiceStream();

    bool IsStream() const { return stream_; }
    bool IsCommandProtocol() const { return commandProtocol_ && !stream_; }
    bool IsLegacy() const { return !commandProtocol_ && !stream_; }
    // "stream", "command" or "legacy".
    const char *VariantName() const;
    int DeviceKind() const { return deviceKind_; }

    // Of the connected attachment, as found by FindDevice.
    int Firmware() const { return firmware_; }
    int Hardware() const { return hardware_; }
    int Port() const { return port_; }
    std::string PortPath() const;
    bool HasChestLead() const;
    bool HasAuxInputs() const;

    // Two sync words exactly one frame apart, below the last 20 bytes.
    static bool LooksLikeStream(const std::uint8_t *bytes, std::size_t count);

    SampleDataHandler &Samples() { return samples_; }
    DeviceCommands &Commands() { return commands_; }
    OldCom::OldDeviceCommands &Legacy() { return legacy_; }
    CSerialPort &StreamPort() { return streamPort_; }

private:
    bool ScanCommandPorts(int baudRate, int preferredPort);
    bool ScanStreamPorts();
    void CloseStreamPort();
    void RefreshPortList();
    std::string ResolvePort(int port) const;

    AcquisitionClock &clock_;
    std::span<TimeInterpolator> inputs_;
    DeviceLog log_;
    DeviceSettings *settings_;
    DevProxyOptions options_;

    mutable std::mutex portsMutex_; // the port list is read by the stream port's worker too
    std::vector<std::string> ports_;

    SampleDataHandler samples_;
    DeviceCommands commands_;
    OldCom::OldDeviceCommands legacy_;
    CSerialPort streamPort_;
    StreamDecoder decoder_;
    std::unique_ptr<StreamByteSource> streamSource_;

    bool commandProtocol_ = true;
    bool stream_ = false;
    int deviceKind_ = dkCommand;
    int firmware_ = 0;
    int hardware_ = 0;
    int port_ = 0;
};
