/*
 * Decides what a port number means by trying the administrator's entry, the USB number and the
 * built-in port in turn, returning at the first that applies. It only reads, so it can be asked at
 * any time.
 */
#include "port_meaning.h"

#include <string>
#include <system_error>

#include "usb_port_numbers.h"

namespace cardwedge {

std::filesystem::path MappedPortPath(int port, const std::filesystem::path& programDirectory) {
  return programDirectory / "dosdevices" / ("com" + std::to_string(port));
}

PortMeaning ResolvePort(int port, const std::filesystem::path& programDirectory) {
  using Source = PortMeaning::Source;
  const std::filesystem::path mapped = MappedPortPath(port, programDirectory);
  std::error_code error;
  // exists() follows links and is false for a dangling one, hence the separate link test.
  if (std::filesystem::is_symlink(mapped, error) || std::filesystem::exists(mapped, error)) {
    return {Source::kAdministrator, mapped, mapped};
  }
  // A USB number never falls through to ttyS: an unplugged reader is not the machine's own port.
  const std::filesystem::path usbLink = UsbPortLinkPath(port, programDirectory);
  if (auto device = UsbPortDevice(port, programDirectory)) {
    return {Source::kAutomatic, usbLink, *device};
  }
  // Reached when the link's target was refused and no remembered number stands in; `device` is
  // then the link itself.
  if (std::filesystem::is_symlink(usbLink, error)) {
    return {Source::kAutomatic, usbLink, usbLink, false};
  }
  const std::filesystem::path builtIn = "/dev/ttyS" + std::to_string(port - 1);
  return {Source::kBuiltIn, builtIn, builtIn};
}

}  // namespace cardwedge
