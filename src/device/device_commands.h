#pragma once
// DeviceCommands: the command protocol over ComDevice. It holds the command table, sends commands
// (by code or by name) and waits for their acknowledgement, and runs a report thread that reads the
// attachment's short and long reports, keeps the link alive and hands sample reports to their
// handlers. The program has exactly one.

#include "device/com_device.h"
#include "device/device_report.h"

#include <cstdint>
#include <optional>

class DeviceCommands : public ComDevice {
public:
    static constexpr int kVersionWaitSteps = 100; // of 10 ms
    static constexpr int kKeepaliveAfterMs = 1000;
    // Reports decoded while the line delivers this many bytes are judged together; when more than
    // half of them had to be thrown away the line carries no readable reports.
    static constexpr std::uint64_t kGarbageWindowBytes = 5000;

    explicit DeviceCommands(PortResolver resolver = {}, MLogHook log = {});
    ~DeviceCommands() override;

    // A code already present is overwritten.
    void RegisterCommand(std::uint8_t code, ReportHandler handler, const MString &name, const MString &help);
    std::optional<CommandStruct> FindCommand(const MString &name) const;
    std::optional<CommandStruct> FindCommand(int code) const;

    // 1 when queued (and, for commands that expect it, acknowledged within the reply timeout), else 0.
    int SendCommand(std::uint8_t code, std::uint16_t data = 0, std::uint16_t data2 = 0, bool noWait = false);
    // 0 when no entry has that name or its code is below 1.
    int SendCommandByName(const MString &name, std::uint16_t data = 0);

    // The firmware version, or -1 when the attachment does not answer within a second.
    int QueryVersion();
    int FirmwareVersion() const;
    int PingEcho() const;
    int HardwareVariant() const;
    // Address and byte of the last eeprom read report (byte 0xFFFF on error); -1 before any.
    int EepromAddress() const;
    int EepromData() const;

    // "processed" reports seen since construction: only the command protocol's firmware sends them.
    std::uint64_t Acknowledgements() const;
    std::uint64_t ReportsDecoded() const;
    // Times an unknown report made the receive queue be emptied.
    std::uint64_t QueueFlushes() const;

    // Writes "stop" three times and pings until the echo matches, directly on the port.
    bool LinkTest() override;

private:
    MThreadHandle reportThread_ = 0;
};
