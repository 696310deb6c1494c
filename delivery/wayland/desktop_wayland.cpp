#include "desktop_wayland.h"

#include <algorithm>
#include <thread>

#include "code_page_936.h"
#include "diagnostic_line.h"
#include "poll_until.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;

constexpr auto kFocusPoll = 5ms;
// mutter fetches a new X selection within 0.1 to 13 ms of the change (measured).
constexpr auto kBridgeCopyBound = 200ms;
// Clipboard managers fetch a new text within milliseconds of the offer (wl-paste --watch, measured
// from the end of our offer: within it on sway, 3 to 10 ms under KWin). Where none fetched the
// last text, a new one is watched this long before the Ctrl+V, which is all it costs a desktop
// without a manager; where some did, the Ctrl+V waits until as many have fetched this one (a busy
// manager takes longer), bounded.
constexpr auto kFirstLook = 10ms;
constexpr auto kManagersBound = 250ms;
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
                               bool bridgeCopiesEachChange, std::ostream* diagnostics)
    : clipboard_(std::move(clipboard)),
      keys_(std::move(keys)),
      windows_(std::move(windows)),
      bridgeCopiesEachChange_(bridgeCopiesEachChange),
      diagnostics_(diagnostics) {}

void DesktopWayland::SetClipboardText(std::string_view cardText) {
  keys_->PrepareSession();
  servedBeforeOffer_ = clipboard_->TextRequestsServed();
  clipboard_->Offer(CodePage936ToUtf8(cardText));
  offeredAt_ = std::chrono::steady_clock::now();
  if (bridgeCopiesEachChange_) {
    clipboard_->WaitForTextServedAfter(servedBeforeOffer_, kBridgeCopyBound);
  }
}

void DesktopWayland::MinimiseApplication() {
  if (windows_.minimise) windows_.minimise();
}

void DesktopWayland::WaitForOtherApplicationInFront() {
  // Keys now would reach our own window.
  const auto focusLeftUs = [this] { return !windows_.focused || !windows_.focused(); };
  if (!PollUntil(focusLeftUs, kDeliveryStepBound, kFocusPoll))
    throw DesktopError(kNoApplicationInFront);
  WaitForManagersFetches();
}

void DesktopWayland::WaitForManagersFetches() {
  if (managerFetches_ == 0) {
    std::this_thread::sleep_until(offeredAt_ + kFirstLook);
  } else {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        offeredAt_ + kManagersBound - std::chrono::steady_clock::now());
    clipboard_->WaitForTextServedAfter(servedBeforeOffer_ + managerFetches_ - 1,
                                       std::max(left, 0ms));
  }
  // A manager that read the last text and has not read this one yet may still do so after the
  // Ctrl+V: its read is expected, and is no paste. One that has gone away costs this card its
  // delivery (the receiver's fetch is taken for the manager's), and is forgotten for the next.
  servedBeforePaste_ = servedBeforeOffer_ + std::max(managerFetches_, FetchesOfText());
}

int DesktopWayland::FetchesOfText() const {
  return clipboard_->TextRequestsServed() - servedBeforeOffer_;
}

void DesktopWayland::SendKeyEvent(KeyEvent event) {
  const std::uint32_t code = EvdevCodeOf(event.virtualKey);
  if (code == kNoEvdevCode) {
    throw DesktopError("no key for virtual key " + std::to_string(event.virtualKey));
  }
  keys_->SendKey(code, !event.keyUp);
}

void DesktopWayland::WaitForPasteTaken() {
  const bool taken = clipboard_->WaitForTextServedAfter(servedBeforePaste_, kDeliveryStepBound);
  if (!taken && clipboard_->Owning()) {
    managerFetches_ = FetchesOfText();  // all of them the managers'
    keys_->DropSession();
    throw DesktopError(kPasteNotTaken);
  }
  // A clipboard manager offers the text as its own now (CopyQ, wl-clip-persist) and serves the
  // receiver in our place: go on as on X11, and say so.
  if (!taken && diagnostics_ != nullptr) WriteDiagnosticLine(*diagnostics_, kCardTypedUnconfirmed);
  std::this_thread::sleep_for(kPasteSettle);
  // The reads of this text but the receiver's, by now, were the managers', some of them perhaps
  // after the Ctrl+V (a busy manager): as many are expected of the next text.
  managerFetches_ = FetchesOfText() - (taken ? 1 : 0);
}

}  // namespace cardwedge
