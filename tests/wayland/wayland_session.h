#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

namespace cardwedge::testing {

enum class Compositor { kSway, kMutter };

// A headless Wayland compositor with Xwayland for one test: sway (wlroots) or mutter (GNOME's),
// with a private runtime folder, display and session bus, so nothing a test types can reach a
// real desktop. sway refuses to run as root: run as root, the session and every program in it
// run as an unprivileged user of the tests' own (cardwedge-test, made on first use).
class WaylandSession {
 public:
  explicit WaylandSession(Compositor compositor);
  ~WaylandSession();
  WaylandSession(const WaylandSession&) = delete;
  WaylandSession& operator=(const WaylandSession&) = delete;

  // Starts a program in the session, as its user, with the session's environment and `extra`
  // ("NAME=value"); its standard error goes to a log the session reports.
  std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& argv,
                                      const std::vector<std::string>& extra = {});
  // Lets the session's user read and write this file or folder (a pseudo-terminal, a program's
  // folder).
  void GiveToUser(const std::filesystem::path& path) const;
  // A bus of its own where nothing answers: for a desktop without any remote-desktop service.
  std::string StartEmptyBus();

  const std::string& XDisplay() const { return xDisplay_; }
  // The address of the session's own bus, where mutter serves its interfaces.
  const std::string& Bus() const { return bus_; }
  const std::filesystem::path& Folder() const { return folder_.Path(); }
  // The session user's home folder.
  const std::filesystem::path& Home() const { return home_; }
  // The compositor's and the programs' logs, for a failure message.
  std::string Report() const;

 private:
  std::vector<std::string> BaseEnvironment() const;
  std::vector<std::string> AsUser(const std::vector<std::string>& environment,
                                  const std::vector<std::string>& argv) const;
  void StartSway();
  void StartMutter();
  std::string ReadSessionVariable(const std::string& name) const;

  Compositor compositor_;
  std::string user_;  // empty: ourselves
  TempDir folder_;
  std::filesystem::path runtime_;
  std::filesystem::path home_;
  std::string waylandDisplay_;
  std::string xDisplay_;
  std::string xAuthority_;  // mutter's Xwayland asks for one
  std::string bus_;
  std::vector<std::unique_ptr<ChildProcess>> daemons_;  // the bus and the compositor, stopped last
};

}  // namespace cardwedge::testing
