#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "child_process.h"

namespace cardwedge::testing {

// A private X server (Xvfb) with a window manager (openbox), for one test. DISPLAY points to it
// while it lives, so programs the test starts use it and never the user's own desktop.
class XSession {
 public:
  XSession();
  ~XSession();

  const std::string& Display() const { return display_; }
  // Whether openbox still runs, and what it said, for a test's failure message.
  std::string WindowManagerReport();
  // Saves a PNG of the screen, or of the part given as "WxH+X+Y".
  void Screenshot(const std::filesystem::path& file, const std::string& crop = "") const;

 private:
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> windowManager_;
  std::string display_;
  std::string windowManagerLog_;
  std::string previousDisplay_;
};

// Runs a command through the shell with DISPLAY set; its standard output, or nothing on failure.
std::optional<std::string> Capture(const std::string& command);

}  // namespace cardwedge::testing
