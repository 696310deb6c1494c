#include "port_device_path.h"

#include <string>
#include <system_error>

#include "usb_port_numbers.h"

namespace cardwedge {

std::filesystem::path MappedPortPath(int port, const std::filesystem::path& programDirectory) {
  return programDirectory / "dosdevices" / ("com" + std::to_string(port));
}

std::filesystem::path PortDevicePath(int port, const std::filesystem::path& programDirectory) {
  const std::filesystem::path mapped = MappedPortPath(port, programDirectory);
  std::error_code error;
  if (std::filesystem::is_symlink(mapped, error) || std::filesystem::exists(mapped, error)) {
    return mapped;
  }
  // A USB number never falls through to ttyS: an unplugged reader is not the machine's own port.
  if (std::filesystem::is_symlink(UsbPortLinkPath(port, programDirectory), error)) {
    return UsbPortDevice(port, programDirectory).value_or(UsbPortLinkPath(port, programDirectory));
  }
  if (auto device = UsbPortDevice(port, programDirectory)) return *device;
  return "/dev/ttyS" + std::to_string(port - 1);
}

}  // namespace cardwedge
