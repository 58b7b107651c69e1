#pragma once

#include <string>
#include <vector>

#include "seams/SerialPorts.h"

namespace velmora {

// The serial ports that exist, as libserialport finds them (the library
// avrdude itself asks for its port discovery): USB adapters and boards with
// their product name, built-in ports with the name the system gives them.
class LibSerialPortSource : public SerialPortSource {
public:
    [[nodiscard]] std::vector<SerialPortInfo> ListPorts() override;
};

// What a port is, from what libserialport says of it: the USB product name
// when there is one ("Arduino Uno"), else the port's description unless that
// only repeats the device's own name ("ttyS0"), else nothing.
[[nodiscard]] std::string DescribePort(const std::string& path, const std::string& usbProduct,
                                       const std::string& description);

}  // namespace velmora
