#include "tool/LibSerialPortSource.h"

#include <libserialport.h>

namespace velmora {

namespace {

std::string TextOf(const char* text) { return text == nullptr ? std::string() : std::string(text); }

}  // namespace

std::string DescribePort(const std::string& path, const std::string& usbProduct, const std::string& description)
{
    if (!usbProduct.empty())
        return usbProduct;
    auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (description == name || description == path)
        return {};
    return description;
}

std::vector<SerialPortInfo> LibSerialPortSource::ListPorts()
{
    std::vector<SerialPortInfo> ports;
    sp_port** list = nullptr;
    if (sp_list_ports(&list) != SP_OK)
        return ports;
    for (sp_port** port = list; *port != nullptr; ++port) {
        std::string path = TextOf(sp_get_port_name(*port));
        if (path.empty())
            continue;
        std::string product;
        if (sp_get_port_transport(*port) == SP_TRANSPORT_USB)
            product = TextOf(sp_get_port_usb_product(*port));
        ports.push_back({path, DescribePort(path, product, TextOf(sp_get_port_description(*port)))});
    }
    sp_free_port_list(list);
    return ports;
}

}  // namespace velmora
