#pragma once

#include <filesystem>

namespace cardwedge {

// What COMn means on this machine. The one place that says it: opening a port, the `ports`
// listing and the messages that name a port's device all ask here.
struct PortMeaning {
  enum class Source {
    kAdministrator,  // dosdevices/comN beside the program
    kAutomatic,      // usbports/comN, the number a USB serial port got
    kBuiltIn,        // the machine's own /dev/ttyS<n-1>
  };
  Source source = Source::kBuiltIn;
  // The entry the meaning comes from: dosdevices/comN or usbports/comN; for a built-in port the
  // device itself.
  std::filesystem::path entry;
  // What opening COMn opens: the administrator's entry itself (so that a dangling link reports the
  // missing device), the /dev/serial link a USB number leads to, or /dev/ttyS<n-1>.
  std::filesystem::path device;
  // False for a usbports link that leads outside /dev/serial/: it is not followed, nor opened.
  bool followed = true;
};

// The meaning of COMn, in this order: what the administrator's dosdevices/comN (lower case) beside
// the program points to, a dangling link included; the automatic number usbports/comN of a USB
// serial port (its /dev/serial link, which leads nowhere while the device is unplugged); the
// machine's own /dev/ttyS<n-1>. Worked out at every open, so that a ttyUSB0 that comes back as
// ttyUSB1 changes nothing. An administrator maps a reader with
//   ln -s /dev/serial/by-id/usb-... dosdevices/com3
PortMeaning ResolvePort(int port, const std::filesystem::path& programDirectory);

// dosdevices/comN beside the program, whether there is such an entry or not.
std::filesystem::path MappedPortPath(int port, const std::filesystem::path& programDirectory);

}  // namespace cardwedge
