#include "x_session.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>

namespace cardwedge::testing {

std::optional<std::string> Capture(const std::string& command) {
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
  const int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

XSession::XSession() {
  if (const char* previous = std::getenv("DISPLAY")) previousDisplay_ = previous;
  // -displayfd 1: Xvfb picks a free display number and prints it once it accepts connections.
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24",
                               "-nolisten", "tcp", "-noreset"});
  const std::optional<std::string> number = server_->ReadLine(std::chrono::seconds(20));
  if (!number) throw std::runtime_error("Xvfb did not start");
  display_ = ":" + *number;
  ::setenv("DISPLAY", display_.c_str(), 1);

  windowManagerLog_ = (std::filesystem::temp_directory_path() /
                       ("cardwedge-openbox-" + std::to_string(::getpid()) + ".log"))
                          .string();
  windowManager_ = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/openbox"},
                                                  windowManagerLog_);
  // openbox has taken over once it announces itself on the root window.
  for (int wait = 0; wait < 200; ++wait) {
    if (Capture("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window")) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("openbox did not start");
}

XSession::~XSession() {
  windowManager_.reset();
  server_.reset();
  std::filesystem::remove(windowManagerLog_);
  if (previousDisplay_.empty()) {
    ::unsetenv("DISPLAY");
  } else {
    ::setenv("DISPLAY", previousDisplay_.c_str(), 1);
  }
}

std::string XSession::WindowManagerReport() {
  std::ifstream log(windowManagerLog_);
  return std::string("openbox ") + (windowManager_->Running() ? "running" : "gone") +
         "; it said: " + std::string(std::istreambuf_iterator<char>(log), {});
}

void XSession::Screenshot(const std::filesystem::path& file, const std::string& crop) const {
  std::filesystem::create_directories(file.parent_path());
  std::string command = "import -window root";
  if (!crop.empty()) command += " -crop " + crop + " +repage";
  Capture(command + " '" + file.string() + "'");
}

}  // namespace cardwedge::testing
