#pragma once
// A serial device opened raw through termios: no echo, no line editing, no character translation,
// no flow control, reads that never block beyond the caller's timeout. Failures come back as
// errno values (2 = no such device), which callers log as the port's error code.

#include <cstddef>
#include <cstdint>
#include <string>
#include <termios.h>

enum SerialParity { kParityNone = 0, kParityOdd = 1, kParityEven = 2, kParityMark = 3, kParitySpace = 4 };
enum SerialStopBits { kStopBitsOne = 0, kStopBitsOneAndHalf = 1, kStopBitsTwo = 2 };

struct SerialSettings {
    int baudRate = 9600; // any positive rate; non-standard rates go to the driver as they are
    int byteSize = 8;    // 5 to 8
    int parity = kParityNone;
    int stopBits = kStopBitsOne;
};

struct SerialIoResult {
    std::size_t count = 0; // bytes moved, also when an error ended the transfer early
    int error = 0;         // 0, or an errno value; EIO when the device hung up
};

class SerialDevice {
public:
    SerialDevice() = default;
    ~SerialDevice() { Close(); }
    SerialDevice(const SerialDevice &) = delete;
    SerialDevice &operator=(const SerialDevice &) = delete;

    // Opens `path` for reading and writing, exclusive where the system allows, and applies the
    // settings. Returns 0 or an errno value; on failure nothing stays open.
    int Open(const std::string &path, const SerialSettings &settings);
    int Configure(const SerialSettings &settings);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Reads what is there, waiting up to timeoutMs for the first byte. A timeout is count 0, error 0.
    SerialIoResult Read(std::uint8_t *buffer, std::size_t size, int timeoutMs);
    // Writes as much as the driver takes within timeoutMs (0 = only what fits at once).
    SerialIoResult Write(const std::uint8_t *data, std::size_t size, int timeoutMs);
    // Drops bytes waiting in the driver's queues.
    int Purge(bool input, bool output);
    // Waits until written bytes have left.
    int Drain();

private:
    int fd_ = -1;
};

// Turns `t` into the raw settings for `settings` (frame, no flow control, non-blocking reads) and,
// for a rate with its own constant, the speed. 0, or EINVAL for settings no serial line has.
int MakeRawTermios(const SerialSettings &settings, termios &t);

// True when `rate` has its own termios constant (the rest go through the driver's free rate).
bool IsStandardBaudRate(int rate);
