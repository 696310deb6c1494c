/*
 * Turns a failed open into a message in two steps: one set of functions reads facts from the
 * system, the other only words what it is handed. A fact that cannot be read stays at its default
 * or is left out, and the wording then falls back to a more general message.
 */
#include "port_trouble.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <system_error>

namespace cardwedge {

namespace fs = std::filesystem;

AccessFacts ReadAccessFacts(const fs::path& device) {
  AccessFacts facts;
  struct stat status = {};
  // With the defaults returned here, ExplainPermissionDenied says only "permission denied".
  if (::stat(device.c_str(), &status) != 0) return facts;
  // Both bits must be set: mode 0660 passes, 0640 does not.
  facts.groupMayUse = (status.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  if (const passwd* user = ::getpwuid(::geteuid())) facts.user = user->pw_name;
  if (const group* deviceGroup = ::getgrgid(status.st_gid)) {
    facts.group = deviceGroup->gr_name;
    // This is the group database's view, which can be newer than the groups this process was
    // started with.
    for (char** member = deviceGroup->gr_mem; *member != nullptr; ++member) {
      if (facts.user == *member) facts.inGroupListed = true;
    }
  }
  // The first call, with size 0, only asks for the count; a failure of either call (-1) becomes an
  // empty list.
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
  groups.resize(static_cast<std::size_t>(std::max(count, 0)));
  // The effective group is checked apart, since getgroups need not include it.
  facts.inGroupNow = ::getegid() == status.st_gid ||
                     std::find(groups.begin(), groups.end(), status.st_gid) != groups.end();
  return facts;
}

std::string ExplainPermissionDenied(const AccessFacts& facts, const fs::path& device) {
  const std::string denied = "permission denied";
  // Advice about groups is given only when membership is what is lacking and both names are known.
  if (!facts.groupMayUse || facts.group.empty() || facts.user.empty() || facts.inGroupNow) {
    return denied;
  }
  if (facts.inGroupListed) {
    return denied + ": " + facts.user + " joined group " + facts.group +
           " after logging in; log in again";
  }
  return denied + ": " + device.string() + " is for group " + facts.group + ", which " +
         facts.user + " is not in: sudo adduser " + facts.user + " " + facts.group +
         ", then log in again";
}

std::vector<Holder> OwnProgramsHolding(const fs::path& device, const fs::path& proc) {
  std::vector<Holder> holders;
  std::error_code error;
  // Descriptor links in /proc show the resolved path, so a by-id link has to be resolved before
  // comparing.
  const fs::path target = fs::canonical(device, error);
  if (error) return holders;
  for (fs::directory_iterator process(proc, error); !error && process != fs::directory_iterator();
       process.increment(error)) {
    const std::string name = process->path().filename().string();
    // Process folders are named by number alone; this also keeps std::stoi below to digits.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // Only the user's own processes show their descriptors; others' stay unread.
    std::error_code fdError;
    for (fs::directory_iterator fd(process->path() / "fd", fdError);
         !fdError && fd != fs::directory_iterator(); fd.increment(fdError)) {
      std::error_code linkError;
      // A link that cannot be read gives an empty path, which never equals the resolved device.
      if (fs::read_symlink(fd->path(), linkError) != target) continue;
      std::string program;
      std::getline(std::ifstream(process->path() / "comm"), program);
      holders.push_back({std::stoi(name), program});
      // One match is enough, so a process with several descriptors on the device is listed once.
      break;
    }
  }
  return holders;
}

std::string ExplainBusy(const std::vector<Holder>& ownHolders) {
  if (ownHolders.empty()) {
    return "device busy: held by another user or the system, for example a modem manager "
           "examining a newly plugged device";
  }
  std::string text = "device busy: held by your program";
  for (std::size_t i = 0; i < ownHolders.size(); ++i) {
    // Two holders read "minicom (process 4242), socat (process 4300)".
    text += (i == 0 ? " " : ", ") + ownHolders[i].program + " (process " +
            std::to_string(ownHolders[i].pid) + ")";
  }
  return text;
}

std::string ExplainNotPluggedIn(const fs::path& serialLink) {
  return "not plugged in: the USB serial port " + serialLink.string();
}

}  // namespace cardwedge
