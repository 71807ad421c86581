#pragma once
// ComDevice: the serial link of the attachment's command protocol. An I/O thread moves bytes
// between the port and two byte queues, and watches the line: after the link timeout without a byte
// it runs the link test, and a link that fails it is closed. Callers queue frames and take bytes;
// they never touch the port while the link is open.
//
// Everything the threads touch lives in a shared core that the threads hold too, so destroying the
// link never frees memory under a thread that failed to stop in time.

#include "foundation/mlock.h"
#include "foundation/mloghook.h"
#include "foundation/mthread.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct ComLinkCore;

class ComDevice {
public:
    // Port number -> device path; empty = no such port. The default is the machine's port list.
    using PortResolver = std::function<std::string(int portNumber)>;

    static constexpr int kFrameSize = 5;
    static constexpr int kDefaultBaudRate = 115200;
    static constexpr int kDefaultLinkTimeoutMs = 300;
    static constexpr int kDefaultReplyTimeoutMs = 300;
    // While the converter runs the attachment sends without pause; this long without a byte means
    // the line is gone.
    static constexpr int kSamplingSilenceMs = 1000;

    explicit ComDevice(PortResolver resolver = {}, MLogHook log = {});
    virtual ~ComDevice();
    ComDevice(const ComDevice &) = delete;
    ComDevice &operator=(const ComDevice &) = delete;

    // Settings used by the next open (main thread).
    void SetPortNumber(int port);
    int PortNumber() const;
    void SetBaudRate(int baudRate);
    int BaudRate() const;
    void SetByteSize(int byteSize);
    void SetParity(int parity);
    void SetStopBits(int stopBits);
    void SetLinkTimeoutMs(int ms);
    void SetReplyTimeoutMs(int ms);
    int ReplyTimeoutMs() const;

    // True when the port opened and the link test passed; the I/O thread then serves the link.
    bool Open();
    // Stops the I/O loop; returns once the I/O thread has left it. False without an I/O thread.
    bool Close();
    bool IsConnected() const;
    // errno value of the last failed port open (2 = no such port).
    int LastOpenError() const;

    // Appends one frame to the transmit queue.
    bool SendFrame(const std::uint8_t (&frame)[kFrameSize]);
    // Takes up to n bytes from the head of the receive queue; returns how many.
    std::int64_t Read(std::uint8_t *buffer, std::int64_t n);
    std::int64_t ReceivedCount() const;

    // Held while the port is opened or closed and during a port scan.
    MCriticalSection &LinkLock();

    // Whether the attachment answers; this base link has no test and says yes.
    virtual bool LinkTest();

protected:
    std::shared_ptr<ComLinkCore> core_;
    ThreadManager threads_;

private:
    MThreadHandle ioThread_ = 0;
};
