#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "run_program.h"
#include "temp_dir.h"

namespace cardwedge::testing {

enum class Compositor { kSway, kLabwc, kMutter, kKwin, kGnomeShell };

// Whether the user's consent to a remote-desktop session is in KDE's permission store before the
// session starts (as an administrator grants it), or is asked for in the portal's dialog (Plasma 6;
// Plasma 5.27 never asks a program that is not sandboxed).
enum class KdeConsent { kGrantedUpFront, kAskedInTheDialog };

const char* NameOf(Compositor compositor);

// A headless Wayland desktop with Xwayland for one test: sway or labwc (wlroots), mutter (GNOME's
// window manager alone), KWin with the desktop portal and its KDE backend (KDE Plasma's way to
// type), or the whole GNOME Shell (its screen-sharing indicator), with a private runtime folder,
// display and session bus, so nothing a test types can reach a real desktop. sway refuses to run as
// root: run as root, the session and every program in it run as an unprivileged user of the tests'
// own (cardwedge-test, made on first use).
class WaylandSession {
 public:
  // Where the machine cannot run that desktop (GNOME Shell without root, labwc on Debian 12,
  // which has none), the session does not start and Unavailable() says why.
  explicit WaylandSession(Compositor compositor, KdeConsent consent = KdeConsent::kGrantedUpFront);
  ~WaylandSession();
  WaylandSession(const WaylandSession&) = delete;
  WaylandSession& operator=(const WaylandSession&) = delete;

  // Starts a program in the session, as its user, with the session's environment and `extra`
  // ("NAME=value"); its standard error goes to a log the session reports.
  std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& argv,
                                      const std::vector<std::string>& extra = {});
  // Runs a program in the session, as its user, to its end.
  ProgramResult Run(const std::vector<std::string>& argv,
                    const std::vector<std::string>& extra = {}) const;
  // Lets the session's user read and write this file or folder (a pseudo-terminal, a program's
  // folder).
  void GiveToUser(const std::filesystem::path& path) const;
  // A bus of its own where nothing answers: for a desktop without any remote-desktop service.
  std::string StartEmptyBus();
  // Runs JavaScript in GNOME Shell (kGnomeShell only); returns its result as JSON, empty on
  // failure.
  std::string EvalInShell(const std::string& script) const;
  // Gives the keyboard focus to the window of this title (kGnomeShell only).
  void ActivateWindow(const std::string& title) const;
  // The process id of the owner of a name on the session bus; 0 when nobody owns it.
  int BusNameOwnerPid(const std::string& name) const;
  // KDE (kKwin): acts as the session's user would, through KWin (tests/wayland/kde_user.c).
  // Lists each window as it is mapped, one line each ("window APP_ID<tab>TITLE"), until ended.
  std::unique_ptr<ChildProcess> WatchKdeWindows();
  // Brings the first window of `appId` to the front, waiting for it, and presses the key of
  // evdev code `evdevCode` there; returns why not when there was none to press in, else nothing.
  std::string PressKeyInKdeWindow(const std::string& appId, int evdevCode) const;
  // Runs a method of the permission store (org.freedesktop.impl.portal.PermissionStore), its
  // arguments as gdbus takes them.
  ProgramResult CallPermissionStore(const std::vector<std::string>& methodAndArguments) const;

  // Why the session did not start; empty when it runs.
  const std::string& Unavailable() const { return unavailable_; }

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
  void EndUserProcesses() const;
  std::string StartBus(bool activatesServices);
  void StartSway();
  void StartLabwc();
  void StartMutter();
  void StartKwin();
  void PrepareKdeSession(int plasma);
  void AuthoriseKdeUser();
  void StartGnomeShell();
  std::string ReadSessionVariable(const std::string& name, bool wait = true) const;

  Compositor compositor_;
  KdeConsent consent_;
  std::filesystem::path kdeUser_;  // the copy KWin's desktop file names; empty before KWin
  std::string unavailable_;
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
