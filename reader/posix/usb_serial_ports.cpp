/*
 * Finds USB serial ports, USB bridges held by usbfs and real legacy ports by reading sysfs and
 * udev's links under `root`; nothing is kept between calls. FindUsbSerialPorts starts from the tty
 * class, climbs from each tty to its USB device for the ids, and joins udev's links by tty name.
 * Identities come last, because they depend on the whole list of ports. FindTakenOverBridges
 * starts from the USB bus instead, since an interface held by usbfs has no tty to start from.
 */
#include "usb_serial_ports.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <system_error>

namespace cardwedge {
namespace {

namespace fs = std::filesystem;

// A missing or unreadable file gives an empty string, which is how a device without a serial
// number gets an empty `serial`. The newline that ends a sysfs value is dropped, so results
// compare equal to plain text.
std::string FirstLineOf(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The USB device (the folder with idVendor and idProduct) above a tty's sysfs device, if any.
fs::path UsbDeviceAbove(const fs::path& device, const fs::path& sysDevices) {
  std::error_code error;
  // The nearest folder wins: from .../1-2/1-2:1.0/ttyUSB0 the climb passes the interface and stops
  // at 1-2, before it can reach a hub, which has an idVendor of its own.
  for (fs::path folder = device; folder.has_relative_path() && folder != sysDevices;
       folder = folder.parent_path()) {
    if (fs::exists(folder / "idVendor", error) && fs::exists(folder / "idProduct", error)) {
      return folder;
    }
    if (folder == folder.parent_path()) break;
  }
  return {};
}

// udev's links in dev/serial/<kind> of `root`, by the tty name each leads to.
std::map<std::string, fs::path> SerialLinks(const fs::path& root, const char* kind) {
  std::map<std::string, fs::path> links;
  std::error_code error;
  const fs::path folder = root / "dev" / "serial" / kind;
  for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
       entry.increment(error)) {
    // `error` is shared with the loop condition, but increment() sets it anew, so an entry that
    // fails here is skipped without ending the walk.
    if (!entry->is_symlink(error)) continue;
    const fs::path target = fs::weakly_canonical(entry->path(), error);
    // Both sides are resolved, so the comparison holds even where `root` itself is reached through
    // a link.
    if (error || target.parent_path() != fs::weakly_canonical(root / "dev")) continue;
    links[target.filename().string()] =
        "/dev/serial/" + std::string(kind) + "/" + entry->path().filename().string();
  }
  return links;
}

}  // namespace

std::string UsbSerialPort::Description() const {
  std::string text = vendorProduct;
  if (!serial.empty()) text += " serial " + serial;
  if (!socket.empty()) text += " in socket " + socket;
  return text;
}

std::vector<UsbSerialPort> FindUsbSerialPorts(const fs::path& root) {
  std::vector<UsbSerialPort> ports;
  std::error_code error;
  const fs::path sysDevices = fs::weakly_canonical(root / "sys" / "devices", error);
  for (fs::directory_iterator entry(root / "sys" / "class" / "tty", error);
       !error && entry != fs::directory_iterator(); entry.increment(error)) {
    std::error_code linkError;
    const fs::path device = fs::canonical(entry->path() / "device", linkError);
    if (linkError) continue;  // a virtual terminal or a pseudo-terminal: no device
    const fs::path usbDevice = UsbDeviceAbove(device, sysDevices);
    if (usbDevice.empty()) continue;
    UsbSerialPort port;
    port.tty = entry->path().filename().string();
    port.vendorProduct =
        FirstLineOf(usbDevice / "idVendor") + ":" + FirstLineOf(usbDevice / "idProduct");
    port.serial = FirstLineOf(usbDevice / "serial");
    port.socket = usbDevice.filename().string();
    ports.push_back(std::move(port));
  }
  // Directory order is unspecified. The order made here is that of text, so ttyUSB10 comes before
  // ttyUSB2.
  std::sort(ports.begin(), ports.end(),
            [](const UsbSerialPort& a, const UsbSerialPort& b) { return a.tty < b.tty; });

  const auto byId = SerialLinks(root, "by-id");
  const auto byPath = SerialLinks(root, "by-path");
  for (UsbSerialPort& port : ports) {
    if (auto link = byId.find(port.tty); link != byId.end()) port.byId = link->second;
    if (auto link = byPath.find(port.tty); link != byPath.end()) port.byPath = link->second;
    // A serial number shared with another device present (cheap chips all say "0001") names
    // neither.
    const bool serialOwn =
        !port.serial.empty() &&
        std::count_if(ports.begin(), ports.end(), [&](const UsbSerialPort& other) {
          // The socket test leaves out the port itself and other ttys of the same device. Two
          // chips with serial 0001 in 1-2 and 1-3 each count one other and go by path; one chip
          // with two ttys in 1-2 counts none.
          return other.serial == port.serial && other.socket != port.socket;
        }) == 0;
    port.identity = serialOwn && !port.byId.empty() ? port.byId : port.byPath;
  }
  return ports;
}

std::vector<TakenOverBridge> FindTakenOverBridges(const fs::path& root) {
  // The bridges of readers: CH340/CH341, PL2303, CP210x, FTDI.
  static const char* const kBridges[] = {"1a86:7523", "1a86:5523", "1a86:55d4", "067b:2303",
                                         "067b:23a3", "10c4:ea60", "10c4:ea70", "0403:6001",
                                         "0403:6010", "0403:6011", "0403:6014", "0403:6015"};
  std::vector<TakenOverBridge> bridges;
  std::error_code error;
  // The USB bus's own flat list of its devices and their interfaces ("1-2", "1-2:1.0"): a walk
  // of all of sysfs would take a second on a large machine, on the user-interface thread.
  for (fs::directory_iterator entry(root / "sys" / "bus" / "usb" / "devices", error);
       !error && entry != fs::directory_iterator(); entry.increment(error)) {
    std::error_code linkError;
    // An interface without a driver has no such link; the empty name that results is skipped as
    // well.
    if (fs::read_symlink(entry->path() / "driver", linkError).filename() != "usbfs") continue;
    // The bus entries are links. Resolved, 1-2:1.0 lies inside the folder of its device 1-2, where
    // the id files are.
    const fs::path device = fs::canonical(entry->path(), linkError).parent_path();
    if (linkError) continue;
    const std::string vendorProduct =
        FirstLineOf(device / "idVendor") + ":" + FirstLineOf(device / "idProduct");
    if (std::find(std::begin(kBridges), std::end(kBridges), vendorProduct) != std::end(kBridges)) {
      bridges.push_back({vendorProduct, device.filename().string()});
    }
  }
  return bridges;
}

std::string DescribeTakenOverBridges(const std::vector<TakenOverBridge>& bridges) {
  std::string text;
  for (const TakenOverBridge& bridge : bridges) {
    if (!text.empty()) text += "; ";
    text += "the USB serial bridge " + bridge.vendorProduct + " in socket " + bridge.socket +
            " is held through usbfs by another program (on Ubuntu usually brltty: sudo apt "
            "remove brltty)";
  }
  return text;
}

bool IsRealLegacyPort(const fs::path& root, int index) {
  const fs::path tty = root / "sys" / "class" / "tty" / ("ttyS" + std::to_string(index));
  std::error_code error;
  if (!fs::exists(tty, error)) return false;
  const fs::path device = fs::canonical(tty / "device", error);
  if (error) return false;
  // Below serial8250 directly (older kernels) or through its serial8250:0.n port devices.
  const bool belowPlaceholderParent = std::any_of(
      device.begin(), device.end(), [](const fs::path& part) { return part == "serial8250"; });
  // A placeholder needs both signs: type 0 elsewhere, or another type below serial8250, counts as
  // real. So does an unreadable type, which comes back as an empty string.
  return !(belowPlaceholderParent && FirstLineOf(tty / "type") == "0");
}

}  // namespace cardwedge
