#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "clock.h"
#include "serial_control.h"

namespace cardwedge {

// The serial-port control of the platform the program is built for: termios on POSIX systems,
// the comm API on Windows. `programDirectory` is where POSIX looks for its dosdevices/comN
// mapping; Windows names its ports itself. `clock` is the one the reader operations sleep on.
// What the operator's administrator may want to know, but no error (USB port numbers that could
// not be kept), goes to `diagnostics` as a diagnostic line, when given.
std::unique_ptr<SerialControl> MakeNativeSerialControl(
    const std::filesystem::path& programDirectory, Clock& clock,
    std::ostream* diagnostics = nullptr);

// The device COMn stands for, as messages name it: "/dev/serial/by-id/usb-...", "\\.\COM3".
std::string NativePortDevice(int port, const std::filesystem::path& programDirectory);

// What COM1 to COM10 mean here, one line each (cardwedge-cli ports). On Linux this gives the USB
// serial ports their numbers first, as a start does.
void ListNativePorts(std::ostream& out, const std::filesystem::path& programDirectory);

}  // namespace cardwedge
