#pragma once

#include <optional>
#include <string>
#include <vector>

#include "desktop.h"
#include "event_log.h"

namespace cardwedge::testing {

// Records delivery: the clipboard text, minimising, the waits and every key event in order.
class RecordingDesktop final : public Desktop {
 public:
  explicit RecordingDesktop(EventLog* log = nullptr) : log_(log) {}

  void SetClipboardText(std::string_view cardText) override {
    if (clipboardHeldElsewhere) throw DesktopError("the clipboard is held open by another program");
    clipboard = std::string(cardText);
    Note("clipboard");
  }
  void MinimiseApplication() override {
    ++minimised;
    Note("minimise");
  }
  void WaitForOtherApplicationInFront() override {
    Note("wait for front");
    if (nothingInFront) throw DesktopError(kNoApplicationInFront);
  }
  void SendKeyEvent(KeyEvent event) override {
    keys.push_back(event);
    Note("key");
  }
  void WaitForPasteTaken() override { Note("wait for paste"); }

  bool clipboardHeldElsewhere = false;
  bool nothingInFront = false;  // no other application takes the focus after minimising
  std::optional<std::string> clipboard;
  int minimised = 0;
  std::vector<KeyEvent> keys;

 private:
  void Note(const char* what) {
    if (log_) log_->push_back(what);
  }
  EventLog* log_;
};

}  // namespace cardwedge::testing
