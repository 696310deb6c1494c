#pragma once

#include <filesystem>

namespace cardwedge {

// The device behind COMn, in this order: what the administrator's dosdevices/comN (lower case)
// beside the program points to, a dangling link included (opening it then reports the missing
// device); the automatic number usbports/comN of a USB serial port (its /dev/serial link, which
// leads nowhere while the device is unplugged); /dev/ttyS<n-1>. Resolved at every open, so that a
// ttyUSB0 that comes back as ttyUSB1 changes nothing. An administrator maps a reader with
//   ln -s /dev/serial/by-id/usb-... dosdevices/com3
std::filesystem::path PortDevicePath(int port, const std::filesystem::path& programDirectory);

// dosdevices/comN beside the program, whether there is such an entry or not.
std::filesystem::path MappedPortPath(int port, const std::filesystem::path& programDirectory);

}  // namespace cardwedge
