#pragma once

#include <filesystem>

namespace cardwedge {

// The device behind COMn: what dosdevices/comN (lower case) beside the program points to, or
// /dev/ttyS<n-1> where there is no such entry. A user maps a USB reader with
//   ln -s /dev/ttyUSB0 dosdevices/com3
std::filesystem::path PortDevicePath(int port, const std::filesystem::path& programDirectory);

// dosdevices/comN beside the program, whether there is such an entry or not.
std::filesystem::path MappedPortPath(int port, const std::filesystem::path& programDirectory);

}  // namespace cardwedge
