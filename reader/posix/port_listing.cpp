/*
 * Prints the port table by first having USB numbers given out, then resolving each number and
 * choosing its wording by the source of the meaning. Links are matched to the USB ports found in
 * that one numbering, so a line can name the node and description behind a link. The last two
 * functions serve callers that want one device name, or the listing of the real machine.
 */
#include "port_listing.h"

#include <string>
#include <system_error>

#include "native_serial_control.h"
#include "port_meaning.h"
#include "serial_control.h"
#include "usb_port_numbers.h"

namespace cardwedge {
namespace {

namespace fs = std::filesystem;

// The USB serial port that a /dev/serial link (or a node) leads to, under `root`.
const UsbSerialPort* DeviceBehind(const fs::path& path, const UsbPortNumbering& numbering,
                                  const fs::path& root) {
  // Both sides are resolved to their final node, so a by-id link and a plain node compare equal.
  // relative_path() drops the leading slash, because joining an absolute path would discard
  // `root`. The result points into `numbering` and lives no longer than it does.
  std::error_code error;
  const fs::path node = fs::weakly_canonical(root / path.relative_path(), error);
  for (const auto& [port, device] : numbering.numbered) {
    if (fs::weakly_canonical(root / device.Node().relative_path(), error) == node) return &device;
  }
  return nullptr;
}

}  // namespace

void ListPorts(std::ostream& out, const fs::path& programDirectory, const fs::path& root) {
  // Numbering comes before the loop because it may create the links that ResolvePort reads.
  const UsbPortNumbering numbering = GiveUsbPortNumbers(programDirectory, root);
  std::error_code error;
  for (int port = 1; port <= 10; ++port) {
    out << PortName(port) << "  ";
    const PortMeaning meaning = ResolvePort(port, programDirectory);
    switch (meaning.source) {
      case PortMeaning::Source::kAdministrator: {
        const fs::path& mapped = meaning.entry;
        // An entry that is no link, such as a device node, is shown as its own target.
        const fs::path target =
            fs::is_symlink(mapped, error) ? fs::read_symlink(mapped, error) : mapped;
        out << "administrator  " << mapped.string() << " -> " << target.string();
        // A relative link target counts from the folder that holds the link, not from the working
        // directory.
        const fs::path absolute = target.is_absolute() ? target : mapped.parent_path() / target;
        if (const UsbSerialPort* device = DeviceBehind(absolute, numbering, root)) {
          out << " (" << device->Node().string() << ", " << device->Description() << ")";
        } else if (!fs::exists(root / absolute.relative_path(), error)) {
          out << " (not there)";
        }
        break;
      }
      case PortMeaning::Source::kAutomatic:
        if (!meaning.followed) {
          out << "automatic      " << meaning.entry.string()
              << " leads outside /dev/serial/: not followed";
        } else if (const UsbSerialPort* device = DeviceBehind(meaning.device, numbering, root)) {
          out << "automatic      " << meaning.device.string() << " -> " << device->Node().string()
              << " (" << device->Description() << ")";
        } else {
          out << "automatic      " << meaning.device.string() << " (not plugged in)";
        }
        break;
      case PortMeaning::Source::kBuiltIn:
        // Numbers start at 1 and ttyS at 0, so COM1 asks about ttyS0.
        if (IsRealLegacyPort(root, port - 1)) {
          out << "built-in       " << meaning.device.string();
        } else {
          out << "-";
        }
        break;
    }
    out << '\n';
  }
  if (!numbering.unnumbered.empty()) out << "USB serial ports without a number:\n";
  for (const auto& [device, why] : numbering.unnumbered) {
    out << "  " << device.Node().string() << " (" << device.Description() << "): " << why << '\n';
  }
  if (!numbering.notKept.empty()) out << numbering.notKept << '\n';
  // Passing one bridge at a time gives each its own line.
  for (const TakenOverBridge& bridge : FindTakenOverBridges(root)) {
    out << DescribeTakenOverBridges({bridge}) << '\n';
  }
}

// Only looks the port up; unlike the listing, it gives no numbers.
std::string NativePortDevice(int port, const fs::path& programDirectory) {
  return ResolvePort(port, programDirectory).device.string();
}

void ListNativePorts(std::ostream& out, const fs::path& programDirectory) {
  ListPorts(out, programDirectory);
}

}  // namespace cardwedge
