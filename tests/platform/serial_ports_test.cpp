/*
 * Checks serial port discovery. SerialPortPaths takes a colon-separated list of extra paths and a
 * device root, and lists the extra paths first, then the tty devices found under the root. A by-id
 * link replaces the device it points to, and nothing appears twice. The fixture builds a fake
 * device folder of plain files and one symlink in the temp directory for each test. SerialPortPath
 * picks a 1-based entry from the list built from the kSerialPortsVariable environment variable.
 */
#include "platform/serial_ports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class SerialPortList : public testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("corvanta-ports-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "serial" / "by-id");
        // Only ttyUSB and ttyACM names followed by a number are expected in the results; ttyS0,
        // bare ttyUSB and tty are names that must be left out.
        for (const char *name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyUSB", "tty", "ttyACM1"})
            std::ofstream(root_ / name).put('x');
        fs::create_symlink(root_ / "ttyUSB2", root_ / "serial" / "by-id" / "usb-maker-port0");
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string Dev(const std::string &name) const { return (root_ / name).string(); }
    fs::path root_;
};

TEST_F(SerialPortList, ExtraPathsComeFirstThenDeviceGroupsInNaturalOrder)
{
    struct Case {
        std::string extra;
        std::vector<std::string> expected;
    };
    const std::string byId = (root_ / "serial" / "by-id" / "usb-maker-port0").string();
    // The expected lists put the ttyUSB group before ttyACM, and the third case shows that empty
    // entries in the colon list are skipped.
    const Case cases[] = {
        // The by-id link and ttyUSB2 are one device: listed once, under the by-id name.
        {"", {byId, Dev("ttyUSB10"), Dev("ttyACM0"), Dev("ttyACM1")}},
        {"/tmp/sim-a:/tmp/sim-b", {"/tmp/sim-a", "/tmp/sim-b", byId, Dev("ttyUSB10"), Dev("ttyACM0"), Dev("ttyACM1")}},
        {":/tmp/sim-a::", {"/tmp/sim-a", byId, Dev("ttyUSB10"), Dev("ttyACM0"), Dev("ttyACM1")}},
        // A port named in the variable is not listed a second time from the folders.
        {Dev("ttyACM1"), {Dev("ttyACM1"), byId, Dev("ttyUSB10"), Dev("ttyACM0")}},
        {Dev("ttyUSB2"), {Dev("ttyUSB2"), Dev("ttyUSB10"), Dev("ttyACM0"), Dev("ttyACM1")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SerialPortPaths(c.extra, root_.string()), c.expected) << c.extra;
}

TEST_F(SerialPortList, NaturalOrderWithinAGroup)
{
    // Without the link, ttyUSB2 is listed under its own name and sorts before ttyUSB10 by number;
    // a plain text sort would put "1" first.
    fs::remove(root_ / "serial" / "by-id" / "usb-maker-port0");
    EXPECT_EQ(SerialPortPaths("", root_.string()),
              (std::vector<std::string>{Dev("ttyUSB2"), Dev("ttyUSB10"), Dev("ttyACM0"), Dev("ttyACM1")}));
}

TEST(SerialPortNumber, NumbersFollowTheVariableAndStopAtTheEndOfTheList)
{
    // The test changes a process-wide environment variable, so it saves the old value and restores
    // or unsets it at the end.
    const char *old = std::getenv(kSerialPortsVariable);
    const std::string saved = old ? old : "";
    ::setenv(kSerialPortsVariable, "/nonexistent/corvanta-a:/nonexistent/corvanta-b", 1);
    EXPECT_EQ(SerialPortPath(1), "/nonexistent/corvanta-a");
    EXPECT_EQ(SerialPortPath(2), "/nonexistent/corvanta-b");
    // Numbering starts at 1. Zero, negative numbers and one past the end of the list give an empty
    // string, and the listed paths need not exist.
    EXPECT_EQ(SerialPortPath(0), "");
    EXPECT_EQ(SerialPortPath(-3), "");
    EXPECT_EQ(SerialPortPath(static_cast<int>(SerialPortPaths().size()) + 1), "");
    if (old)
        ::setenv(kSerialPortsVariable, saved.c_str(), 1);
    else
        ::unsetenv(kSerialPortsVariable);
}

} // namespace
