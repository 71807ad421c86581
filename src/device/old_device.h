#pragma once
// The link of the attachment's older firmware: 3-byte commands, 5-byte reports, two sample
// channels. OldDevice is the serial link with its I/O thread, which also runs the report decoder
// of OldDeviceCommands on every pass; OldDeviceCommands holds the command table and decodes.

#include "device/device_log.h"
#include "device/device_report.h"
#include "foundation/mlock.h"
#include "foundation/mloghook.h"
#include "foundation/mthread.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SampleDataHandler;

namespace OldCom {

struct OldLinkCore;

class OldDevice {
public:
    using PortResolver = std::function<std::string(int portNumber)>;

    static constexpr int kCommandSize = 3;
    static constexpr int kReportSize = 5;
    static constexpr int kDefaultLinkTimeoutMs = 3000;
    static constexpr int kDefaultWriteTimeoutMs = 2000;
    // While the converter runs the old firmware sends without pause; this long without a byte
    // means the line is gone.
    static constexpr int kSamplingSilenceMs = 1000;
    // When more than half of this many received bytes had to be thrown away, the line carries
    // no readable reports and the link is closed.
    static constexpr std::uint64_t kGarbageWindowBytes = 5000;

    explicit OldDevice(PortResolver resolver = {}, MLogHook log = {});
    virtual ~OldDevice();
    OldDevice(const OldDevice &) = delete;
    OldDevice &operator=(const OldDevice &) = delete;

    void SetPortNumber(int port);
    int PortNumber() const;
    void SetBaudRate(int baudRate);
    void SetLinkTimeoutMs(int ms);
    void SetWriteTimeoutMs(int ms);

    bool Open();
    // False when the I/O thread no longer runs.
    bool Close();
    // Read under the link lock.
    bool Connected() const;
    int LastOpenError() const;

    MCriticalSection &LinkLock();

protected:
    std::shared_ptr<OldLinkCore> core_;
    ThreadManager threads_;

private:
    MThreadHandle ioThread_ = 0;
};

class OldDeviceCommands : public OldDevice {
public:
    struct Command {
        std::uint8_t code;
        std::string name; // 8-bit, compared exactly
        MString help;
    };

    explicit OldDeviceCommands(PortResolver resolver = {}, MLogHook log = {});

    // Reports 5 and 6 go here as lead II and lead III samples (set once, before any open).
    void SetSampleHandler(SampleDataHandler *handler);

    // Refused (false) when not connected or the code is not in the table.
    bool SendCommand(std::uint8_t code, std::uint16_t data = 0);
    bool SendCommandByName(const std::string &name, std::uint16_t data = 0);
    int QueryVersion();
    int FirmwareVersion() const;
    int PingEcho() const;
    int EepromAddress() const;
    int EepromData() const;
    bool StopSent() const;
    std::uint64_t QueueFlushes() const;
    const std::vector<Command> &Commands() const { return commands_; }

    // Tries ports 1 to 99 for an attachment of the expected version; true with the link open.
    bool PortScan(int expectedVersion, int baudRate, const DeviceLog &log);
    static constexpr int kScanPorts = 99;

private:
    std::vector<Command> commands_;
};

} // namespace OldCom
