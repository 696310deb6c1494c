#pragma once

#include <filesystem>
#include <ostream>

namespace cardwedge {

// What COM1 to COM10 mean on this machine, one line each: where the meaning comes from (the
// administrator's dosdevices/, the automatic usbports/, the built-in ttyS), the device, or that
// it is not plugged in; then the USB serial ports without a number, and why. Gives numbers first,
// as a start would. `root`: "/" on a machine, a fake tree in tests.
void ListPorts(std::ostream& out, const std::filesystem::path& programDirectory,
               const std::filesystem::path& root = "/");

}  // namespace cardwedge
