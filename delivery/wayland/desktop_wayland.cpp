#include "desktop_wayland.h"

#include "code_page_936.h"
#include "diagnostic_line.h"
#include "poll_until.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;

constexpr auto kFocusPoll = 5ms;
// Clipboard managers fetch a new text within milliseconds of the offer (wl-paste --watch,
// measured from the end of our offer: within it on sway, 3 to 10 ms under KWin). A fetch before
// the Ctrl+V shows a manager for what it is; one that comes later is told apart all the same,
// once the manager has been seen (docs/desktops.md), so this is all the wait costs.
constexpr auto kFirstLook = 10ms;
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
                               PasteJudge::Compositor compositor,
                               std::function<bool(const ProgramId&)> running,
                               std::ostream* diagnostics, Clock* clock)
    : clipboard_(std::move(clipboard)),
      keys_(std::move(keys)),
      windows_(std::move(windows)),
      bridgeCopiesEachText_(compositor.bridgeCopiesEachText),
      diagnostics_(diagnostics),
      clock_(clock != nullptr ? *clock : systemClock_),
      judge_(clock_, compositor, std::move(running)) {}

void DesktopWayland::TakeInFetches() {
  for (const Fetcher& fetcher : clipboard_->FetchersAfter(served_)) judge_.Fetched(fetcher);
}

bool DesktopWayland::TakeInFetchesUntil(const std::function<bool()>& done,
                                        Clock::TimePoint deadline) {
  for (;;) {
    TakeInFetches();
    if (done()) return true;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock_.Now());
    if (left <= 0ms) return false;
    clipboard_->WaitForTextServedAfter(served_, left);
  }
}

void DesktopWayland::SetClipboardText(std::string_view cardText) {
  keys_->PrepareSession();
  TakeInFetches();  // reads of the last text since its verdict, which count for nothing
  judge_.NewText();
  clipboard_->Offer(CodePage936ToUtf8(cardText));
  offeredAt_ = clock_.Now();
  // mutter copies a new X selection within 0.1 to 13 ms (measured); the keys wait for it, and
  // the judge knows it by who fetched should it come later still.
  if (bridgeCopiesEachText_) {
    TakeInFetchesUntil([this] { return judge_.BridgeCopied(); }, offeredAt_ + kDeliveryStepBound);
  }
}

void DesktopWayland::MinimiseApplication() {
  if (windows_.minimise) windows_.minimise();
}

void DesktopWayland::WaitForOtherApplicationInFront() {
  // Keys now would reach our own window.
  const auto focusLeftUs = [this] {
    return !windows_.focusedAfterPendingEvents || !windows_.focusedAfterPendingEvents();
  };
  if (!PollUntil(clock_, focusLeftUs, kDeliveryStepBound, kFocusPoll))
    throw DesktopError(kNoApplicationInFront);
  clock_.SleepUntil(offeredAt_ + kFirstLook);
  TakeInFetches();
  judge_.CtrlVSent();
}

void DesktopWayland::SendKeyEvent(KeyEvent event) {
  const std::uint32_t code = EvdevCodeOf(event.virtualKey);
  if (code == kNoEvdevCode) {
    throw DesktopError("no key for virtual key " + std::to_string(event.virtualKey));
  }
  keys_->SendKey(code, !event.keyUp);
}

void DesktopWayland::WaitForPasteTaken() {
  using Outcome = PasteVerdict::Outcome;
  PasteVerdict verdict;
  const auto decided = [&] {
    verdict = judge_.Verdict(clipboard_->Owning());
    return verdict.outcome != Outcome::kUndecided;
  };
  if (!TakeInFetchesUntil(decided, judge_.Deadline())) decided();
  if (verdict.outcome == Outcome::kNotTaken) {
    keys_->DropSession();
    throw DesktopError(kPasteNotTaken);
  }
  if (verdict.outcome == Outcome::kUnconfirmed && diagnostics_ != nullptr) {
    WriteDiagnosticLine(*diagnostics_, verdict.why);
  }
  clock_.Sleep(kPasteSettle);
}

}  // namespace cardwedge
