#pragma once

#include <string>

#include "desktop.h"

namespace cardwedge {

// A desktop that offers no way to deliver: every delivery stops at its first step with the
// reason, so no key goes out and no card is reported to the reader as delivered.
class UnavailableDesktop final : public Desktop {
 public:
  explicit UnavailableDesktop(std::string reason) : reason_(std::move(reason)) {}

  void SetClipboardText(std::string_view) override { throw DesktopError(reason_); }
  void MinimiseApplication() override { throw DesktopError(reason_); }
  void WaitForOtherApplicationInFront() override { throw DesktopError(reason_); }
  void SendKeyEvent(KeyEvent) override { throw DesktopError(reason_); }
  void WaitForPasteTaken() override { throw DesktopError(reason_); }

 private:
  std::string reason_;
};

}  // namespace cardwedge
