#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace cardwedge {

// A USB serial port as sysfs and udev's /dev/serial links show it: a USB-serial bridge
// (ttyUSB: CH340, PL2303, CP210x, FTDI) or a CDC-ACM device (ttyACM), or a vendor driver's tty,
// whatever its name. Paths are the system's own ("/dev/ttyUSB0"), without the root they were
// read under.
struct UsbSerialPort {
  std::string tty;               // "ttyUSB0"
  std::string vendorProduct;     // "1a86:7523"
  std::string serial;            // the USB device's serial number; "" where it has none
  std::string socket;            // the USB device's place on the buses, "1-2.3"
  std::filesystem::path byId;    // the /dev/serial/by-id link that leads to it, if udev made one
  std::filesystem::path byPath;  // the /dev/serial/by-path link that leads to it, if any
  // What it is known by, as Windows knows a device: its by-id link where its serial number is its
  // own among the devices present (its number then follows it into any socket), else its by-path
  // link (the number stays with the socket); empty where udev made neither.
  std::filesystem::path identity;

  std::filesystem::path Node() const { return "/dev/" + tty; }
  // "1a86:7523 serial A1B2 in socket 1-2.3", for messages.
  std::string Description() const;
};

// The USB serial ports present, in the order of their tty names. `root` is "/" on a machine and
// a fake tree of sys/ and dev/ in tests.
std::vector<UsbSerialPort> FindUsbSerialPorts(const std::filesystem::path& root);

// A USB-serial bridge plugged in whose interface another program has taken over through usbfs,
// so that no tty was made for it: on Ubuntu usually brltty, which takes such chips for braille
// displays.
struct TakenOverBridge {
  std::string vendorProduct;  // "1a86:7523"
  std::string socket;         // "1-2"
};
std::vector<TakenOverBridge> FindTakenOverBridges(const std::filesystem::path& root);
// "1a86:7523 in socket 1-2 is held through usbfs by another program (on Ubuntu usually brltty:
// sudo apt remove brltty)", for messages; "" for none.
std::string DescribeTakenOverBridges(const std::vector<TakenOverBridge>& bridges);

// Whether /dev/ttyS<index> is a real port: the kernel makes ttyS0 to ttyS3 (and more) whether or
// not a UART is behind them; a placeholder reports UART type 0 and hangs below the serial8250
// platform device.
bool IsRealLegacyPort(const std::filesystem::path& root, int index);

}  // namespace cardwedge
