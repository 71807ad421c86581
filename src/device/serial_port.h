#pragma once
// A serial port served by its own worker thread. Callers never touch the device: they ask for the
// port to be opened or closed, append bytes to the transmit ring and take bytes from the receive
// ring; the worker does all reading and writing, at most 100 bytes per operation.
//
// The worker and everything it touches live in a shared core that the thread holds too. If the
// thread ever fails to stop within its grace period it is left running (and logged) and the core
// stays alive until it ends, so destroying the port never frees memory under a running thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/mlock.h"
#include "foundation/mloghook.h"
#include "foundation/mthread.h"

class CSerialPort {
public:
    // Port number -> device path; empty = no such port. The default is the machine's port list.
    using PortResolver = std::function<std::string(int portNumber)>;

    explicit CSerialPort(PortResolver resolver = {}, MLogHook log = {});
    ~CSerialPort();
    CSerialPort(const CSerialPort &) = delete;
    CSerialPort &operator=(const CSerialPort &) = delete;

    // Stores the values that differ; when any did and a port is open, reopens it with them.
    // False only when that reopen failed (the port is closed then).
    bool SetParameters(int baudRate, int byteSize, int stopBits, int parity);
    // Blocks until the worker has tried; true when the port is open. An open port is closed first.
    bool RequestOpen(int portNumber);
    // Returns at once; the worker closes the port on its next pass.
    void RequestClose();

    bool IsOpen() const;
    int CurrentPort() const;
    // Millisecond tick (TickMilliseconds) of the last read that delivered bytes, or of the open.
    std::uint64_t LastReceiveTick() const;
    // errno value of the last failed open (2 = no such port), 0 after a successful one.
    int LastOpenError() const;
    // Received bytes dropped because the receive ring was full, since construction.
    std::uint64_t DroppedBytes() const;

    // Ring access; each call takes the ring lock. Hold RingLock() (re-entrant) around several calls
    // that must see the ring unchanged in between.
    std::size_t TakeReceived(std::uint8_t *buffer, std::size_t size);
    std::size_t PutBackReceived(std::size_t size);
    std::size_t ReceivedCount() const;
    void ClearReceived();
    std::size_t AppendTransmit(const std::uint8_t *data, std::size_t size);
    std::size_t TransmitCount() const;
    CCritSection &RingLock();

private:
    struct Core;

    bool OpenLocked(int portNumber);

    std::shared_ptr<Core> core_;
    std::mutex requestMutex_; // one open request at a time
    ThreadManager threads_;
    MThreadHandle worker_ = 0;
};
