#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "child_process.h"
#include "temp_dir.h"

namespace cardwedge::testing {

// A private X server (Xvfb) with a window manager (openbox unless asked for another or none), for
// one test. DISPLAY points to it and WAYLAND_DISPLAY is unset while it lives, so programs the test
// starts use it and never the user's own desktop; XDG_RUNTIME_DIR is a fresh folder, so a program
// the user runs is no running program to the test's.
class XSession {
 public:
  // Without a window manager, windows stay where their programs put them, off the screen too;
  // openbox moves a window that its program places partly off the screen onto it. mutter (GNOME
  // on Xorg) and muffin (Cinnamon) run with a session bus of their own.
  enum class WindowManager { kOpenbox, kMutter, kMuffin, kNone };
  static const char* NameOf(WindowManager windowManager);

  // `screen`: the screen's size in pixels, "WIDTHxHEIGHT".
  explicit XSession(const std::string& screen = "1024x768",
                    WindowManager windowManager = WindowManager::kOpenbox);
  ~XSession();

  const std::string& Display() const { return display_; }
  // Whether the window manager still runs, and what it said, for a test's failure message.
  std::string WindowManagerReport();
  // Saves a PNG of the screen, or of the part given as "WxH+X+Y".
  void Screenshot(const std::filesystem::path& file, const std::string& crop = "") const;

 private:
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> windowManager_;
  WindowManager windowManagerKind_;
  std::string display_;
  std::string windowManagerLog_;
  std::string previousDisplay_;
  std::string previousWaylandDisplay_;
  std::optional<std::string> previousBus_;
  std::optional<std::string> previousRuntime_;
  TempDir runtime_;
};

inline void PrintTo(XSession::WindowManager windowManager, std::ostream* out) {
  *out << XSession::NameOf(windowManager);
}

// Runs a command through the shell with DISPLAY set; its standard output, or nothing on failure.
std::optional<std::string> Capture(const std::string& command);

// Which of the windows of a name: the Windows program's taskbar entry and its message boxes bear
// the same title, the boxes owned by its main window (WM_TRANSIENT_FOR), the entry by none.
enum class Owner { kAny, kSome, kNone };

// The id of the top-level window with this name, or "" while there is none.
std::string WindowId(const std::string& name, Owner owner = Owner::kAny);
// The WM_STATE of the window with this name: "Normal", "Iconic", or "" while there is none (or
// while it is withdrawn, hidden by its program).
std::string WindowState(const std::string& name, Owner owner = Owner::kAny);
// Where the top-level window with this name stands: left, top, width and height of its outer
// rectangle, the window manager's frame included; all zero while there is none.
std::array<int, 4> OuterPlace(const std::string& name);
// The same of its client area: the window without the frame.
std::array<int, 4> ClientPlace(const std::string& name);
// Clicks the point (x, y) of the window with this name, as an operator would.
bool ClickInWindow(const std::string& name, int x, int y);

// Waits (at most 30 s) for a top-level window of that name; its id, or "" with a test failure.
std::string AwaitWindow(const std::string& name, Owner owner = Owner::kAny);

// Polls `condition` until it holds or the bound has passed; whether it held.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace cardwedge::testing
