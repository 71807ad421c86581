#pragma once
// The serial ports of this machine as an ordered list; port number N (1-based) is the N-th entry.
// The list: the paths in CORVANTA_SERIAL_PORTS (colon-separated, e.g. a simulator's terminal), then
// /dev/serial/by-id/*, /dev/ttyUSB*, /dev/ttyACM*, each group in name order (numbers within names
// compare as numbers, so ttyUSB2 comes before ttyUSB10). A device reached by two names (a by-id link
// and its ttyUSB node) is listed once, under its first name, so a scan never opens it twice.

#include <string>
#include <string_view>
#include <vector>

inline constexpr const char *kSerialPortsVariable = "CORVANTA_SERIAL_PORTS";

std::vector<std::string> SerialPortPaths();
// The same list from an explicit variable value and device folder (tests use a temp folder).
std::vector<std::string> SerialPortPaths(std::string_view extraPaths, const std::string &deviceRoot);

// Path of port `number`, or empty when there is no such port (callers report that as error 2).
std::string SerialPortPath(int number);
