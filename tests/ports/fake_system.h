#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace cardwedge::testing {

// The sys/ and dev/ a machine shows of its serial ports, as a small tree in a temporary folder:
// USB devices with their interfaces and ttys, /sys/class/tty links, the device nodes (plain
// files) and udev's /dev/serial/by-id and by-path links; legacy ttyS ports, real or placeholder.
// Whether this test may make private mount namespaces (as root, where unshare works).
inline bool MountNamespacesWork() {
  return RunProgram("/usr/bin/unshare", {"-m", "/bin/true"}).exitCode == 0;
}

class FakeSystem {
 public:
  struct Usb {
    std::string tty;     // "ttyUSB0"
    std::string socket;  // the USB device's place: "1-2", "1-1.4"
    std::string serial;  // "" where the chip has none
    int interface = 0;   // the second port of a two-port chip is interface 1
    std::string vendor = "0403", product = "6001", model = "FT232R_USB_UART";
  };

  const std::filesystem::path& Root() const { return dir_.Path(); }

  void Plug(const Usb& usb) {
    namespace fs = std::filesystem;
    const fs::path device = Root() / "sys/devices/pci0000:00/0000:00:14.0/usb1" / usb.socket;
    fs::create_directories(device);
    Write(device / "idVendor", usb.vendor);
    Write(device / "idProduct", usb.product);
    if (!usb.serial.empty()) Write(device / "serial", usb.serial);
    const fs::path interface = device / (usb.socket + ":1." + std::to_string(usb.interface));
    fs::create_directories(interface / usb.tty / "tty" / usb.tty);
    fs::create_directories(Root() / "sys/bus/usb-serial/drivers/ftdi_sio");
    Link(Root() / "sys/bus/usb-serial/drivers/ftdi_sio", interface / "driver");
    Link(interface / usb.tty, interface / usb.tty / "tty" / usb.tty / "device");
    Link(interface / usb.tty / "tty" / usb.tty, Root() / "sys/class/tty" / usb.tty);
    Write(Root() / "dev" / usb.tty, "");
    const std::string port = "-if0" + std::to_string(usb.interface) + "-port0";
    const std::string byId = "usb-FTDI_" + usb.model + (usb.serial.empty() ? "" : "_" + usb.serial);
    Link(Root() / "dev" / usb.tty, Root() / "dev/serial/by-id" / (byId + port));
    Link(Root() / "dev" / usb.tty, Root() / "dev/serial/by-path" /
                                       ("pci-0000:00:14.0-usb-0:" + usb.socket.substr(2) + ":1." +
                                        std::to_string(usb.interface) + "-port0"));
  }

  // A USB-serial bridge whose interface another program holds through usbfs (brltty): no tty.
  void PlugTakenOver(const std::string& socket, const std::string& vendor,
                     const std::string& product) {
    namespace fs = std::filesystem;
    const fs::path device = Root() / "sys/devices/pci0000:00/0000:00:14.0/usb1" / socket;
    Write(device / "idVendor", vendor);
    Write(device / "idProduct", product);
    fs::create_directories(Root() / "sys/bus/usb/drivers/usbfs");
    fs::create_directories(device / (socket + ":1.0"));
    Link(Root() / "sys/bus/usb/drivers/usbfs", device / (socket + ":1.0") / "driver");
    Link(device, Root() / "sys/bus/usb/devices" / socket);
    Link(device / (socket + ":1.0"), Root() / "sys/bus/usb/devices" / (socket + ":1.0"));
  }

  // The device gone, as after pulling its plug: its tty, node and udev links.
  void Unplug(const std::string& tty) {
    namespace fs = std::filesystem;
    const fs::path device = fs::canonical(Root() / "sys/class/tty" / tty / "device");
    fs::remove(Root() / "sys/class/tty" / tty);
    fs::remove(Root() / "dev" / tty);
    for (const char* kind : {"by-id", "by-path"}) {
      for (const auto& link : fs::directory_iterator(Root() / "dev/serial" / kind)) {
        if (fs::read_symlink(link.path()).filename() == tty) fs::remove(link.path());
      }
    }
    fs::remove_all(device.parent_path().parent_path());  // the USB device
  }

  // ttyS<index>: a real UART (type 4, on the PNP bus) or a placeholder (type 0) below the
  // serial8250 platform device, directly or, on newer kernels, through a serial8250:0.n port.
  enum class Legacy { kReal, kPlaceholder, kPlaceholderNewLayout };
  void AddLegacyPort(int index, Legacy kind) {
    namespace fs = std::filesystem;
    const std::string tty = "ttyS" + std::to_string(index);
    fs::path device = Root() / ("sys/devices/pnp0/00:0" + std::to_string(index));
    if (kind == Legacy::kPlaceholder) device = Root() / "sys/devices/platform/serial8250";
    if (kind == Legacy::kPlaceholderNewLayout) {
      device = Root() / "sys/devices/platform/serial8250/serial8250:0" /
               ("serial8250:0." + std::to_string(index));
    }
    const fs::path ttyFolder = device / "tty" / tty;
    fs::create_directories(ttyFolder);
    Write(ttyFolder / "type", kind == Legacy::kReal ? "4" : "0");
    Link(device, ttyFolder / "device");
    Link(ttyFolder, Root() / "sys/class/tty" / tty);
    Write(Root() / "dev" / tty, "");
  }

  // A command that runs `argv` in a private mount namespace where this tree's sys/ lies over
  // /sys and a /dev of its own over /dev: its nodes and /dev/serial links, the host's null,
  // random, tty, shm and pseudo-terminals, and the device `bound` (the simulated reader's
  // pseudo-terminal) as the node `usbNode` where that is plugged in. Needs root.
  std::vector<std::string> InMountNamespace(const std::filesystem::path& bound,
                                            const std::string& usbNode,
                                            const std::vector<std::string>& argv) const {
    static constexpr char kScript[] = R"(set -e
fake=$1 bound=$2 usbNode=$3; shift 3
mount --make-rprivate /
mount --bind "$fake/sys" /sys
for node in null zero random urandom tty ptmx; do
  touch "$fake/dev/$node"; mount --bind "/dev/$node" "$fake/dev/$node"
done
mkdir -p "$fake/dev/pts" "$fake/dev/shm"
mount --bind /dev/pts "$fake/dev/pts"; mount --bind /dev/shm "$fake/dev/shm"
if [ -e "$fake/dev/$usbNode" ]; then mount --bind "$bound" "$fake/dev/$usbNode"; fi
mount --rbind "$fake/dev" /dev
exec "$@"
)";
    std::vector<std::string> command = {
        "/usr/bin/unshare", "-m",           "/bin/sh", "-c", kScript, "sh",
        Root().string(),    bound.string(), usbNode};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
  }

 private:
  static void Write(const std::filesystem::path& file, const std::string& line) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << line << (line.empty() ? "" : "\n");
  }
  // A relative link, as sysfs and udev make them, so that the tree resolves wherever it lies.
  // udev's by-id link of two devices with one serial number leads to the last one plugged in.
  static void Link(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::remove(link);
    std::filesystem::create_symlink(target.lexically_relative(link.parent_path()), link);
  }

  TempDir dir_;
};

}  // namespace cardwedge::testing
