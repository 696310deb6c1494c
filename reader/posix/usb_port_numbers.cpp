#include "usb_port_numbers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include "port_meaning.h"

namespace cardwedge {
namespace {

namespace fs = std::filesystem;

// Numbers worked out where the folder was not writable, by folder and number: they hold while
// the program runs.
std::mutex rememberedMutex;
std::map<std::pair<fs::path, int>, fs::path> remembered;

// Where a link leads, read under `root` (its absolute target taken as inside root), resolved to
// the end; nothing for what is no link.
std::optional<fs::path> ResolveUnder(const fs::path& root, const fs::path& link) {
  std::error_code error;
  fs::path target = fs::read_symlink(link, error);
  if (error) return std::nullopt;
  target = target.is_absolute() ? root / target.relative_path() : link.parent_path() / target;
  return fs::weakly_canonical(target, error);
}

bool IsEntry(const fs::path& path) {
  std::error_code error;
  return fs::is_symlink(path, error) || fs::exists(path, error);
}

// A number's link was last confirmed when it was made or its device last seen.
void MarkSeen(const fs::path& link) {
  const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  ::utimensat(AT_FDCWD, link.c_str(), now, AT_SYMLINK_NOFOLLOW);
}

timespec LastSeen(const fs::path& link) {
  struct stat status = {};
  if (::lstat(link.c_str(), &status) != 0) return {};
  return status.st_mtim;
}

class Table {
 public:
  Table(const fs::path& programDirectory, const fs::path& root)
      : programDirectory_(programDirectory), root_(root) {}

  bool IsFree(int port) const {
    return !IsEntry(MappedPortPath(port, programDirectory_)) &&
           !IsEntry(UsbPortLinkPath(port, programDirectory_)) && !Remembered(port) &&
           !IsRealLegacyPort(root_, port - 1);
  }

  // The lowest number whose entry names `identity`, or 0.
  int NumberOf(const fs::path& identity) const {
    for (int port = kFirstUsbPortNumber; port <= kLastUsbPortNumber; ++port) {
      if (UsbPortDevice(port, programDirectory_) == identity) return port;
    }
    return 0;
  }

  // Makes `port` lead to `identity`; false when another program took it first. Where the folder
  // cannot be written, the number is remembered in memory and `notKept` says why.
  bool Claim(int port, const fs::path& identity, bool replacing, std::string& notKept) {
    const fs::path link = UsbPortLinkPath(port, programDirectory_);
    if (notKept.empty()) {
      std::error_code error;
      fs::create_directories(link.parent_path(), error);  // made with the first number
      int result = 0;
      if (replacing) {
        // Given over whole or not at all: a new link renamed over the old one.
        const fs::path fresh = link.parent_path() / (".com" + std::to_string(port) + ".new-" +
                                                     std::to_string(::getpid()));
        ::unlink(fresh.c_str());
        result = ::symlink(identity.c_str(), fresh.c_str());
        if (result == 0 && ::rename(fresh.c_str(), link.c_str()) != 0) {
          const int renameError = errno;
          ::unlink(fresh.c_str());
          errno = renameError;
          result = -1;
        }
      } else {
        result = ::symlink(identity.c_str(), link.c_str());
      }
      if (result == 0) return true;
      if (errno == EEXIST) return UsbPortTarget(link) == identity;
      notKept =
          "the numbers are not kept: " + link.parent_path().string() + ": " + std::strerror(errno);
    }
    std::lock_guard lock(rememberedMutex);
    remembered[{programDirectory_, port}] = identity;
    return true;
  }

  // Gives a number back that leads to `identity`, where a program numbered it twice.
  void Release(int port, const fs::path& identity) {
    const fs::path link = UsbPortLinkPath(port, programDirectory_);
    if (UsbPortTarget(link) == identity) ::unlink(link.c_str());
    std::lock_guard lock(rememberedMutex);
    if (auto entry = remembered.find({programDirectory_, port});
        entry != remembered.end() && entry->second == identity) {
      remembered.erase(entry);
    }
  }

  // The number whose device has been absent longest, or 0 when every device is present.
  int LongestAbsent() const {
    int oldest = 0;
    timespec oldestSeen{};
    for (int port = kFirstUsbPortNumber; port <= kLastUsbPortNumber; ++port) {
      const fs::path link = UsbPortLinkPath(port, programDirectory_);
      const auto target = UsbPortTarget(link);
      std::error_code error;
      if (!target || fs::exists(root_ / target->relative_path(), error)) continue;
      const timespec seen = LastSeen(link);
      if (oldest == 0 || seen.tv_sec < oldestSeen.tv_sec ||
          (seen.tv_sec == oldestSeen.tv_sec && seen.tv_nsec < oldestSeen.tv_nsec)) {
        oldest = port;
        oldestSeen = seen;
      }
    }
    return oldest;
  }

  // The administrator's number for the device, or 0.
  int MappedByAdministrator(const UsbSerialPort& device) const {
    std::error_code error;
    const fs::path node = fs::weakly_canonical(root_ / "dev" / device.tty, error);
    for (fs::directory_iterator entry(programDirectory_ / "dosdevices", error);
         !error && entry != fs::directory_iterator(); entry.increment(error)) {
      const std::string name = entry->path().filename().string();
      if (!name.starts_with("com")) continue;
      if (ResolveUnder(root_, entry->path()) == node) return std::atoi(name.c_str() + 3);
    }
    return 0;
  }

 private:
  bool Remembered(int port) const {
    std::lock_guard lock(rememberedMutex);
    return remembered.contains({programDirectory_, port});
  }

  fs::path programDirectory_;
  fs::path root_;
};

}  // namespace

fs::path UsbPortLinkPath(int port, const fs::path& programDirectory) {
  return programDirectory / "usbports" / ("com" + std::to_string(port));
}

std::optional<fs::path> UsbPortTarget(const fs::path& link) {
  std::error_code error;
  const fs::path target = fs::read_symlink(link, error);
  // Exactly /dev/serial/<by-id or by-path>/<name>, as udev makes them.
  if (error || !target.is_absolute() || target.lexically_normal() != target ||
      target.parent_path().parent_path() != "/dev/serial" || target.filename() == "..") {
    return std::nullopt;
  }
  return target;
}

UsbPortNumbering GiveUsbPortNumbers(const fs::path& programDirectory, const fs::path& root) {
  UsbPortNumbering numbering;
  Table table(programDirectory, root);
  for (const UsbSerialPort& device : FindUsbSerialPorts(root)) {
    if (const int port = table.MappedByAdministrator(device); port != 0) {
      numbering.numbered.push_back({port, device});
      continue;
    }
    if (device.identity.empty()) {
      numbering.unnumbered.push_back(
          {device, "no /dev/serial link leads to it (udev did not name it)"});
      continue;
    }
    int port = table.NumberOf(device.identity);
    // Another program may take the number we chose first (then the next one), or number the
    // same device meanwhile (then that one).
    for (int candidate = kFirstUsbPortNumber; port == 0 && candidate <= kLastUsbPortNumber;
         ++candidate) {
      if (table.IsFree(candidate) &&
          table.Claim(candidate, device.identity, false, numbering.notKept)) {
        port = candidate;
      } else {
        port = table.NumberOf(device.identity);
      }
    }
    if (port == 0) {
      if (const int absent = table.LongestAbsent();
          absent != 0 && table.Claim(absent, device.identity, true, numbering.notKept)) {
        port = absent;
      }
    }
    if (port == 0) {
      numbering.unnumbered.push_back({device, "COM3 to COM10 are all held"});
      continue;
    }
    // Two programs that numbered the device at once both keep the lower number.
    if (const int lowest = table.NumberOf(device.identity); lowest != 0 && lowest < port) {
      table.Release(port, device.identity);
      port = lowest;
    }
    MarkSeen(UsbPortLinkPath(port, programDirectory));
    numbering.numbered.push_back({port, device});
  }
  return numbering;
}

std::optional<fs::path> UsbPortDevice(int port, const fs::path& programDirectory) {
  if (auto target = UsbPortTarget(UsbPortLinkPath(port, programDirectory))) return target;
  std::lock_guard lock(rememberedMutex);
  if (auto entry = remembered.find({programDirectory, port}); entry != remembered.end()) {
    return entry->second;
  }
  return std::nullopt;
}

}  // namespace cardwedge
