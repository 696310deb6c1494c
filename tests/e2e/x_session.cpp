/*
 * Runs a private Xvfb desktop, and inspects or drives it by running X command-line tools through
 * Capture and picking their text apart. XSession's constructor changes the environment of the
 * whole process before it starts the window manager, and its destructor puts the former values
 * back. The free functions hold no session: they act on whichever display DISPLAY names at the
 * time of the call. They look a window's id up anew from its title and hand it to xprop, xwininfo
 * or xdotool. A missing window gives an empty string, zeros or false, which WaitFor can poll.
 */
#include "x_session.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace cardwedge::testing {

// Success is the shell's exit status, not the presence of output: a command that prints nothing
// but exits with 0 gives an engaged, empty string. Callers that only test the result rely on this.
// In a pipeline the status is that of the last command.
std::optional<std::string> Capture(const std::string& command) {
  // Window names are UTF-8; the tools print them only in a UTF-8 locale, whatever the test has
  // set for the programs it starts.
  FILE* pipe = ::popen(("export LC_ALL=C.UTF-8; " + command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
  // pclose waits for the shell and returns a wait status, so WIFEXITED has to hold before
  // WEXITSTATUS means anything.
  const int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

namespace {

// xprop prints "window id" only where WM_TRANSIENT_FOR is set. A failed xprop counts as no owner,
// so kNone accepts that window.
bool HasOwner(const std::string& id, Owner owner) {
  if (owner == Owner::kAny) return true;
  const bool owned =
      Capture("xprop -id " + id + " WM_TRANSIENT_FOR").value_or("").find("window id") !=
      std::string::npos;
  return owned == (owner == Owner::kSome);
}

}  // namespace

// Takes the first match in tree order that also passes the owner test. The quotes around the name
// keep "receiver gtk" from matching a longer title that merely contains it.
std::string WindowId(const std::string& name, Owner owner) {
  const auto tree = Capture("xwininfo -root -tree");
  if (!tree) return "";
  std::istringstream lines(*tree);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\"" + name + "\"") == std::string::npos) continue;
    // mutter 48 draws X11 frames from a client of its own, whose frame window bears the title of
    // the window inside it and comes first in the tree.
    if (line.find("\"mutter-x11-frames\"") != std::string::npos) continue;
    const std::size_t idStart = line.find("0x");
    if (idStart == std::string::npos) continue;
    // The id ends at the next space: in `     0x1400003 "receiver gtk"` it starts at 5, the space
    // is at 14, and the 9 characters between are "0x1400003".
    const std::string id = line.substr(idStart, line.find(' ', idStart) - idStart);
    if (HasOwner(id, owner)) return id;
  }
  return "";
}

std::string WindowState(const std::string& name, Owner owner) {
  const std::string id = WindowId(name, owner);
  const auto state = id.empty() ? std::nullopt : Capture("xprop -id " + id + " WM_STATE");
  if (!state) return "";
  if (state->find("Iconic") != std::string::npos) return "Iconic";
  if (state->find("Normal") != std::string::npos) return "Normal";
  return "";
}

namespace {

// The id is appended straight to `options`, which must therefore end in "-id " with its space. A
// label that is not found leaves its zero in place.
std::array<int, 4> PlaceOf(const std::string& name, const std::string& options) {
  const std::string id = WindowId(name);
  const std::string info = id.empty() ? "" : Capture("xwininfo " + options + id).value_or("");
  std::array<int, 4> place{};
  const char* keys[] = {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"};
  for (int i = 0; i < 4; ++i) {
    const std::size_t at = info.find(keys[i]);
    // stoi skips the blanks after the label and stops at the line's end, so "Width: 400" gives
    // 400; negative positions work too.
    if (at != std::string::npos) place[i] = std::stoi(info.substr(at + std::strlen(keys[i])));
  }
  return place;
}

}  // namespace

std::array<int, 4> OuterPlace(const std::string& name) {
  return PlaceOf(name, "-frame -id ");
}

std::array<int, 4> ClientPlace(const std::string& name) {
  return PlaceOf(name, "-id ");
}

// False when there is no window yet or xdotool fails, so a caller can simply try again, as
// ProgramOnX::ClickMainWindow does.
bool ClickInWindow(const std::string& name, int x, int y) {
  const std::string id = WindowId(name);
  return !id.empty() && Capture("xdotool mousemove --window " + id + " " + std::to_string(x) + " " +
                                std::to_string(y) + " click 1");
}

const char* XSession::NameOf(WindowManager windowManager) {
  switch (windowManager) {
    case WindowManager::kOpenbox:
      return "openbox";
    case WindowManager::kMutter:
      return "mutter";
    case WindowManager::kMuffin:
      return "muffin";
    case WindowManager::kNone:
      break;
  }
  return "none";
}

XSession::XSession(const std::string& screen, WindowManager windowManager)
    : windowManagerKind_(windowManager) {
  if (const char* previous = std::getenv("DISPLAY")) previousDisplay_ = previous;
  // Run from a Wayland desktop, the program would deliver through that desktop: to the user's
  // own windows. Programs started from here see the private X server alone.
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY")) previousWaylandDisplay_ = wayland;
  ::unsetenv("WAYLAND_DISPLAY");
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) previousRuntime_ = runtime;
  // The XDG base directory specification demands mode 0700 of the runtime folder, and programs may
  // refuse one that others can enter.
  std::filesystem::permissions(runtime_.Path(), std::filesystem::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
  // -displayfd 1: Xvfb picks a free display number and prints it once it accepts connections.
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", screen + "x24",
                               "-nolisten", "tcp", "-noreset"});
  const std::optional<std::string> number = server_->ReadLine(std::chrono::seconds(20));
  if (!number) throw std::runtime_error("Xvfb did not start");
  display_ = ":" + *number;
  ::setenv("DISPLAY", display_.c_str(), 1);
  // Leaves bus_ and windowManager_ null and the log path empty; the destructor and
  // WindowManagerReport allow for that.
  if (windowManager == WindowManager::kNone) return;

  const std::string name = NameOf(windowManager);
  // The process id keeps test processes that run side by side from sharing a log.
  windowManagerLog_ = (std::filesystem::temp_directory_path() /
                       ("cardwedge-" + name + "-" + std::to_string(::getpid()) + ".log"))
                          .string();
  std::vector<std::string> command = {"/usr/bin/openbox"};
  if (windowManager != WindowManager::kOpenbox) {
    // They keep their settings in memory, not in the user's, and want a session bus.
    bus_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"});
    const std::optional<std::string> address = bus_->ReadLine(std::chrono::seconds(20));
    if (!address) throw std::runtime_error("no session bus for " + name);
    if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) previousBus_ = bus;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
    // muffin 6.4 (Debian 13) refuses to start without the session type.
    command = {"/usr/bin/env", "GSETTINGS_BACKEND=memory", "XDG_SESSION_TYPE=x11"};
    // env takes the first argument that is no NAME=value as the program to run, so the window
    // manager must follow the assignments.
    if (windowManager == WindowManager::kMutter) {
      command.insert(command.end(), {"/usr/bin/mutter", "--x11", "--replace"});
    } else {
      command.insert(command.end(), {"/usr/bin/muffin", "--replace"});
    }
  }
  windowManager_ = std::make_unique<ChildProcess>(command, windowManagerLog_);
  // The window manager has taken over once it announces itself on the root window.
  for (int wait = 0; wait < 400; ++wait) {
    // 400 pauses of 50 ms allow at least 20 s, plus the time the probes themselves take.
    if (Capture("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window")) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error(name + " did not start: " + WindowManagerReport());
}

// Lets go of the window manager before the bus and the server it uses, and of all three before the
// log and runtime folder go. Left to member order, runtime_ would be destroyed first, being
// declared last.
XSession::~XSession() {
  windowManager_.reset();
  bus_.reset();
  server_.reset();
  if (!windowManagerLog_.empty()) std::filesystem::remove(windowManagerLog_);
  if (previousDisplay_.empty()) {
    ::unsetenv("DISPLAY");
  } else {
    ::setenv("DISPLAY", previousDisplay_.c_str(), 1);
  }
  // Only these two had the bus address replaced. Under openbox previousBus_ is unset even if the
  // variable exists, and the else branch would wipe the user's address.
  if (windowManagerKind_ == WindowManager::kMutter ||
      windowManagerKind_ == WindowManager::kMuffin) {
    if (previousBus_) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", previousBus_->c_str(), 1);
    } else {
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }
  // Needs no else: the constructor has already unset the variable.
  if (!previousWaylandDisplay_.empty()) {
    ::setenv("WAYLAND_DISPLAY", previousWaylandDisplay_.c_str(), 1);
  }
  if (previousRuntime_) {
    ::setenv("XDG_RUNTIME_DIR", previousRuntime_->c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

std::string XSession::WindowManagerReport() {
  if (!windowManager_) return "no window manager";
  std::ifstream log(windowManagerLog_);
  return std::string(NameOf(windowManagerKind_)) +
         (windowManager_->Running() ? " running" : " gone") +
         "; it said: " + std::string(std::istreambuf_iterator<char>(log), {});
}

void XSession::Screenshot(const std::filesystem::path& file, const std::string& crop) const {
  std::filesystem::create_directories(file.parent_path());
  std::string command = "import -window root";
  // +repage drops the crop's offset, which the PNG would otherwise keep as its place on the full
  // screen.
  if (!crop.empty()) command += " -crop " + crop + " +repage";
  Capture(command + " '" + file.string() + "'");
}

// The condition stores each lookup in `id`, so the id returned is the one that ended the wait.
// EXPECT_TRUE is used because gtest's ASSERT macros need a void function; the caller goes on with
// "" after a timeout.
std::string AwaitWindow(const std::string& name, Owner owner) {
  std::string id;
  EXPECT_TRUE(
      WaitFor([&] { return !(id = WindowId(name, owner)).empty(); }, std::chrono::seconds(30)))
      << "no window " << name;
  return id;
}

}  // namespace cardwedge::testing
