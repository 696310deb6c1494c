#pragma once

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "clock.h"
#include "desktop.h"
#include "main_window_controls.h"
#include "reader_operations.h"
#include "serial_control.h"

namespace cardwedge {

// The poll timer's interval in auto-swipe mode.
inline constexpr std::chrono::milliseconds kPollInterval{500};
// The port box lists the ports 1 to this; any other text may be typed.
inline constexpr int kPortBoxEntries = 21;
// The port box's text as laid out; the first show replaces it with the stored port before the
// window is first seen.
inline constexpr char kPortBoxDesignText[] = "4";

// What the main window works with besides its controls.
struct MainWindowLinks {
  SerialControl& serial;  // the window's serial control, for the swipe cycle and detection
  Clock& clock;
  Desktop& desktop;                        // delivery of card texts
  std::filesystem::path programDirectory;  // where sserver.ini is
  // Where the reason auto-swipe mode went off is written, one line each (standard error, which
  // lands in the user's journal); the window shows only the status line. None: not written.
  std::ostream* diagnostics = nullptr;
};

// The main window's behaviour: auto-swipe mode and the event handlers, written once against
// MainWindowControls. Auto-swipe mode is no variable of its own: it is the joint state of the
// timer, the start/stop caption, the detect button and the status line.
class MainWindow {
 public:
  MainWindow(MainWindowControls& controls, MainWindowLinks links);

  void OnFirstShow();         // the first show: port text and reply wait stored, then the mode
  void OnPollTick();          // one swipe cycle; an error leaves the mode silently
  void OnDetectClicked();     // detect the reader's port
  void OnSavePortClicked();   // save the port text
  void OnStartStopClicked();  // start or stop, by the button's own caption
  void OnExitClicked();       // exit
  void OnHelpClicked();       // help
  void OnHideClicked();       // hide

  // Runs a click handler; an error that escapes it goes to the default error box and the
  // program carries on.
  template <typename Handler>
  void Click(Handler handler) {
    try {
      (this->*handler)();
    } catch (const std::exception& error) {
      controls_.ShowErrorBox(DefaultErrorBoxText(error.what()));
    }
  }

  static std::string DefaultErrorBoxText(std::string_view message);

 private:
  void EnterAutoSwipeMode();
  void LeaveAutoSwipeMode();
  void ReportModeOff(std::string_view why);
  ReaderLink Reader() const { return {links_.serial, links_.clock, replyWait_}; }

  MainWindowControls& controls_;
  MainWindowLinks links_;
  ReplyWait replyWait_ = ReplyWait::kFixed;  // as the setting file says at the first show
  // The port's value as the setting file held it at the first show, in the file's code page: saved
  // back byte for byte while the port box still shows it.
  std::string portSetting_;
};

}  // namespace cardwedge
