#pragma once

#include <string>
#include <vector>

namespace velmora {

// One serial port that exists on this machine: the path the tool gets and
// what the system says the device is (empty when it says nothing).
struct SerialPortInfo {
    std::string path;         // "/dev/ttyACM0"
    std::string description;  // "Arduino Uno"
};

// Where the serial ports come from: libserialport on the desktop, a fixed
// list in tests.
class SerialPortSource {
public:
    virtual ~SerialPortSource() = default;

    // The ports present right now, in the order the system gives them.
    [[nodiscard]] virtual std::vector<SerialPortInfo> ListPorts() = 0;
};

}  // namespace velmora
