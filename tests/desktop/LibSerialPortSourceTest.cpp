#include "tool/LibSerialPortSource.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace velmora {
namespace {

TEST(DescribePort, TakesTheProductNameElseADescriptionThatSaysMoreThanTheDevicesName)
{
    struct Row {
        const char* path;
        const char* product;
        const char* description;
        const char* expected;
    };
    const Row rows[] = {
        {"/dev/ttyACM0", "Arduino Uno", "Arduino Uno - CDC ACM", "Arduino Uno"},
        {"/dev/ttyUSB0", "FT232R USB UART", "FT232R USB UART - FT232R USB UART", "FT232R USB UART"},
        {"/dev/ttyS0", "", "ttyS0", ""},
        {"/dev/ttyS1", "", "/dev/ttyS1", ""},
        {"/dev/ttyAMA0", "", "PL011 rev3", "PL011 rev3"},
        {"/dev/rfcomm0", "", "", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(DescribePort(row.path, row.product, row.description), row.expected) << row.path;
}

// The real library on this machine, whatever it finds: every port it offers
// is a device that exists, named by its full path.
TEST(LibSerialPortSource, OffersOnlyPortsThatExist)
{
    LibSerialPortSource source;
    const std::vector<SerialPortInfo> ports = source.ListPorts();
    for (const SerialPortInfo& port : ports) {
        EXPECT_EQ(port.path.rfind("/dev/", 0), 0u) << port.path;
        EXPECT_TRUE(std::filesystem::exists(port.path)) << port.path;
    }
    RecordProperty("ports", static_cast<int>(ports.size()));
}

}  // namespace
}  // namespace velmora
