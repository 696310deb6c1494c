#include "port_device_path.h"

#include <string>
#include <system_error>

namespace cardwedge {

std::filesystem::path MappedPortPath(int port, const std::filesystem::path& programDirectory) {
  return programDirectory / "dosdevices" / ("com" + std::to_string(port));
}

std::filesystem::path PortDevicePath(int port, const std::filesystem::path& programDirectory) {
  const std::filesystem::path mapped = MappedPortPath(port, programDirectory);
  std::error_code error;
  // A dangling link still counts as a mapping: opening it then reports the missing device.
  if (std::filesystem::is_symlink(mapped, error) || std::filesystem::exists(mapped, error)) {
    return mapped;
  }
  return "/dev/ttyS" + std::to_string(port - 1);
}

}  // namespace cardwedge
