#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "clock.h"
#include "desktop.h"
#include "main_window_controls.h"
#include "serial_control.h"

namespace cardwedge {

// What the main window works with besides its controls.
struct MainWindowLinks {
  SerialControl& serial;  // the window's serial control, for the swipe cycle and detection
  Clock& clock;
  Desktop& desktop;                        // delivery of card texts
  std::filesystem::path programDirectory;  // where sserver.ini is
};

// The main window's behaviour: auto-swipe mode and the event handlers, written once against
// MainWindowControls. Auto-swipe mode is no variable of its own: it is the joint state of the
// timer, the start/stop caption, the detect button and the status line.
class MainWindow {
 public:
  MainWindow(MainWindowControls& controls, MainWindowLinks links);

  void FormShow();      // the first show: port text from the setting file, then the mode
  void Timer1Timer();   // one swipe cycle; an error leaves the mode silently
  void Button1Click();  // detect the reader's port
  void Button2Click();  // save the port text
  void Button3Click();  // start or stop, by the button's own caption
  void BitBtn1Click();  // exit
  void BitBtn2Click();  // help
  void BitBtn3Click();  // hide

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

  MainWindowControls& controls_;
  MainWindowLinks links_;
};

}  // namespace cardwedge
