#include "desktop_wayland.h"

#include <thread>

#include "code_page_936.h"
#include "poll_until.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;

// As on X11: the focus leaves within milliseconds of minimising, a receiver fetches the paste
// within milliseconds of the Ctrl+V.
constexpr auto kFocusBound = 500ms;
constexpr auto kFocusPoll = 5ms;
constexpr auto kPasteBound = 500ms;
// mutter fetches a new X selection within 0.1 to 13 ms of the change (measured).
constexpr auto kBridgeCopyBound = 200ms;
// A Wayland receiver reads the text from a pipe that is not ordered with its key events, so an
// Enter sent the moment the text has been written can overtake the paste: measured 2 to 5 of 10
// whole without a pause, 10 of 10 from 5 ms on.
constexpr auto kPasteSettle = 50ms;

constexpr std::uint32_t kNoEvdevCode = 0;

std::uint32_t EvdevCodeOf(std::uint8_t virtualKey) {
  constexpr struct {
    std::uint8_t virtualKey;
    std::uint32_t evdevCode;
  } kKeys[] = {
      {kVirtualKeyControl, kEvdevLeftCtrl},
      {kVirtualKeyV, kEvdevV},
      {kVirtualKeyReturn, kEvdevEnter},
  };
  for (const auto& key : kKeys) {
    if (key.virtualKey == virtualKey) return key.evdevCode;
  }
  return kNoEvdevCode;
}

}  // namespace

DesktopWayland::DesktopWayland(std::shared_ptr<TextClipboard> clipboard,
                               std::shared_ptr<KeyInjector> keys, ApplicationWindows windows,
                               bool bridgeCopiesEachChange)
    : clipboard_(std::move(clipboard)),
      keys_(std::move(keys)),
      windows_(std::move(windows)),
      bridgeCopiesEachChange_(bridgeCopiesEachChange) {}

void DesktopWayland::SetClipboardText(std::string_view cardText) {
  keys_->PrepareSession();
  const int servedBefore = clipboard_->TextRequestsServed();
  clipboard_->Offer(CodePage936ToUtf8(cardText));
  if (bridgeCopiesEachChange_) clipboard_->WaitForTextServedAfter(servedBefore, kBridgeCopyBound);
}

void DesktopWayland::MinimiseApplication() {
  if (windows_.minimise) windows_.minimise();
}

void DesktopWayland::WaitForOtherApplicationInFront() {
  // Keys now would reach our own window.
  const auto focusLeftUs = [this] { return !windows_.focused || !windows_.focused(); };
  if (!PollUntil(focusLeftUs, kFocusBound, kFocusPoll)) throw DesktopError(kNoApplicationInFront);
  servedBeforePaste_ = clipboard_->TextRequestsServed();
}

void DesktopWayland::SendKeyEvent(KeyEvent event) {
  const std::uint32_t code = EvdevCodeOf(event.virtualKey);
  if (code == kNoEvdevCode) {
    throw DesktopError("no key for virtual key " + std::to_string(event.virtualKey));
  }
  keys_->SendKey(code, !event.keyUp);
}

void DesktopWayland::WaitForPasteTaken() {
  if (!clipboard_->WaitForTextServedAfter(servedBeforePaste_, kPasteBound)) {
    keys_->DropSession();
    throw DesktopError(kPasteNotTaken);
  }
  std::this_thread::sleep_for(kPasteSettle);
}

}  // namespace cardwedge
