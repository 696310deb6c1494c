#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "program_windows.h"
#include "simulated_port.h"
#include "simulated_reader.h"
#include "temp_dir.h"
#include "x_session.h"

namespace cardwedge::testing {

// The real cardwedge program from a fresh folder on a private X server, a simulated reader on
// its COM3, and a real receiving application started beside it.
class ProgramOnX : public ::testing::Test {
 protected:
  explicit ProgramOnX(XSession::WindowManager windowManager = XSession::WindowManager::kOpenbox)
      : x("1024x768", windowManager) {}

  // The program takes the reader's replies as they come ("replies=early"): a card is read in
  // about 0.3 s instead of the 2.8 s of a fixed 50 ms wait for each reply. The fixed waits are
  // pinned exactly by the unit tests in virtual time; UseFixedReplyWaits() keeps them for a test
  // that shows them on a real desktop.
  void SetUp() override {
    std::filesystem::copy_file(CARDWEDGE_PROGRAM, dir.Path() / "cardwedge");
    std::ofstream(dir.Path() / "sserver.ini") << "[reader]\r\nreplies=early\r\n";
  }
  // Before StartProgram: no setting file, the program's fresh state.
  void UseFixedReplyWaits() { std::filesystem::remove(dir.Path() / "sserver.ini"); }

  // "gtk", "tk" and "qt": an entry that prints each line it gets at the Enter, and is called
  // "receiver KIND".
  static std::vector<std::string> ReceiverCommand(const std::string& kind) {
    if (kind == "qt") return {CARDWEDGE_QT_RECEIVER};
    return {"/usr/bin/python3", std::string(CARDWEDGE_RECEIVERS) + "/" + kind + "_entry.py"};
  }

  void StartReceiver(const std::string& kind) {
    receiver = std::make_unique<ChildProcess>(ReceiverCommand(kind));
    ASSERT_EQ(receiver->ReadLine(std::chrono::seconds(30)), "ready")
        << kind << " receiver did not start";
  }

  // Starts the program (through `command` where given, which names it) and waits until its
  // window is up; what it writes to standard error goes to ProgramDiagnostics().
  void StartProgram(std::vector<std::string> command = {}) {
    if (command.empty()) command = {ProgramPath().string()};
    program = std::make_unique<ChildProcess>(command, (dir.Path() / "stderr.log").string());
    ASSERT_TRUE(WaitFor([this] { return WindowState() == "Normal"; }, std::chrono::seconds(30)))
        << "no main window; " << x.WindowManagerReport() << "\n"
        << Capture("xwininfo -root -tree").value_or("(xwininfo failed)");
  }

  std::filesystem::path ProgramPath() const { return dir.Path() / "cardwedge"; }

  std::string ProgramDiagnostics() const {
    std::ifstream log(dir.Path() / "stderr.log");
    return std::string(std::istreambuf_iterator<char>(log), {});
  }

  std::string WindowState() { return testing::WindowState(kProgramWindow); }

  // Clicks the middle of a main-window control, as an operator would. Right after the start the
  // window manager may still be framing the window anew (the program tells it at its first show
  // that it may be minimised), and the pointer cannot be moved onto it for that moment.
  void ClickMainWindow(const ControlPlace& control) {
    ASSERT_TRUE(
        WaitFor([&] { return ClickInWindow(kProgramWindow, control.CentreX(), control.CentreY()); },
                std::chrono::seconds(5)))
        << Capture("xwininfo -root -tree").value_or("(xwininfo failed)");
  }

  // Brings the window of that name to the front with the keyboard focus, as a click would.
  void Activate(const std::string& name) {
    const std::string id = AwaitWindow(name);
    ASSERT_TRUE(Capture("xdotool windowactivate --sync " + id));
    ASSERT_TRUE(WaitFor(
        [&] {
          const auto focus = Capture("xdotool getwindowfocus getwindowname");
          return focus && focus->find(name) != std::string::npos;
        },
        std::chrono::seconds(10)))
        << name << " did not get the focus; " << x.WindowManagerReport();
  }

  std::string Clipboard() {
    return Capture("xclip -o -selection clipboard -t UTF8_STRING").value_or("(none)");
  }

  XSession x;
  TempDir dir;
  sim::SimulatedReader reader{dir.Path() / "dosdevices" / "com3"};
  std::unique_ptr<ChildProcess> receiver;
  std::unique_ptr<ChildProcess> program;
};

}  // namespace cardwedge::testing
