#pragma once
// The state a command-protocol link shares with its I/O and report threads (internal to device/).

#include "device/com_device.h"
#include "device/device_report.h"
#include "foundation/mqueue.h"
#include "platform/serial_io.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

struct ComLinkCore {
    explicit ComLinkCore(ComDevice::PortResolver portResolver) : resolver(std::move(portResolver)) {}

    // Link (ComDevice).
    unsigned IoThread();
    void IoLoop();
    void IoPass(std::uint8_t *buffer);
    // Ends the link after a failed test or a dead line: "stop", close, not connected.
    void DropLink();
    // Asks the I/O loop to end and waits for it (up to `wait`); true when it is not running.
    bool StopLoop(std::chrono::milliseconds wait);
    bool OnOwnThread() const;
    bool RunLinkTest(bool fromLoop);

    // Direct port I/O (opener while the loop is stopped, or the I/O thread).
    bool WriteDirect(const std::uint8_t *data, std::size_t size);
    std::size_t ReadDirect(std::uint8_t *buffer, std::size_t size, int timeoutMs);
    bool TestAborted(bool fromLoop) const;

    // Reports (DeviceCommands).
    unsigned ReportThread();
    bool ParseStep();
    void Decode(const DeviceReport &report);
    void NoteBytes(std::uint64_t consumed, std::uint64_t discarded);

    const ComDevice::PortResolver resolver;
    MLogHook log;

    // Settings (main thread; read by the threads only through the atomics below).
    int portNumber = 1;
    SerialSettings settings{ComDevice::kDefaultBaudRate, 8, kParityNone, kStopBitsOne};
    std::atomic<int> linkTimeoutMs{ComDevice::kDefaultLinkTimeoutMs};
    std::atomic<int> replyTimeoutMs{ComDevice::kDefaultReplyTimeoutMs};
    std::atomic<int> lastOpenError{0};

    SerialDevice port;
    MQueue received;
    MQueue transmit;
    MCriticalSection linkLock;

    std::atomic<bool> closed{true};
    std::atomic<bool> connected{false};
    std::atomic<bool> stopping{false};
    std::atomic<bool> ioRunning{false};
    std::atomic<std::uint64_t> lastReceive{0};
    std::atomic<std::uint64_t> lastTransmit{0};
    // The converter is sending samples: a silent line then means a lost link, not an idle one.
    std::atomic<bool> converterRunning{false};
    std::atomic<bool> receivingGarbage{false};
    // Bumped at every open so the report thread forgets a half-read report of the old line.
    std::atomic<std::uint64_t> openGeneration{0};
    std::atomic<std::thread::id> ioThreadId{};
    std::atomic<std::thread::id> reportThreadId{};

    std::mutex runMutex;
    std::condition_variable runChanged;
    bool busy = false; // guarded by runMutex

    // Link test.
    std::function<bool(ComLinkCore &, bool fromLoop)> linkTest;

    // Reports.
    bool decodesReports = false;
    MCriticalSection tableLock;
    std::map<int, CommandStruct> table;
    std::atomic<int> pingEcho{-1};
    std::atomic<int> firmwareVersion{-1};
    std::atomic<int> hardwareVariant{0};
    std::atomic<int> eepromAddress{-1};
    std::atomic<int> eepromData{-1};
    std::atomic<bool> processed{false};
    std::atomic<std::uint64_t> acknowledgements{0};
    std::atomic<std::uint64_t> reportsDecoded{0};
    std::atomic<std::uint64_t> queueFlushes{0};

    // The report thread's own.
    DeviceReport pending;
    std::uint64_t pendingGeneration = 0;
    std::uint64_t windowConsumed = 0;
    std::uint64_t windowDiscarded = 0;
};
