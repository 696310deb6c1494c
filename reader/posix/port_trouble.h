#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace cardwedge {

// Why a port could not be opened, in words an operator can act on. The facts are gathered from
// the system apart from the wording, so that every case can be told without a second user.

// Who may open the device, and where the user stands.
struct AccessFacts {
  std::string user;            // "alice"
  std::string group;           // the device's group, "dialout"
  bool groupMayUse = false;    // the group may read and write the device
  bool inGroupNow = false;     // this program runs with that group
  bool inGroupListed = false;  // the group lists the user: joined since logging in, if not now
};
AccessFacts ReadAccessFacts(const std::filesystem::path& device);
// "permission denied: /dev/ttyUSB0 is for group dialout, which alice is not in: sudo adduser
// alice dialout, then log in again"; plain "permission denied" where joining would not help.
std::string ExplainPermissionDenied(const AccessFacts& facts, const std::filesystem::path& device);

// A program of the user's own that holds the device open.
struct Holder {
  int pid = 0;
  std::string program;  // its command name
};
// The user's own processes with the device open, found through /proc (`proc`).
std::vector<Holder> OwnProgramsHolding(const std::filesystem::path& device,
                                       const std::filesystem::path& proc = "/proc");
// "device busy: held by your program minicom (process 4242)", or, where none of the user's own
// programs holds it, by whom else it may be held.
std::string ExplainBusy(const std::vector<Holder>& ownHolders);

// "not plugged in: the USB serial port /dev/serial/by-id/usb-..."
std::string ExplainNotPluggedIn(const std::filesystem::path& serialLink);

}  // namespace cardwedge
