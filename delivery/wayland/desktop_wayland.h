#pragma once

#include <functional>
#include <memory>
#include <ostream>

#include "clock.h"
#include "desktop.h"
#include "key_injector.h"
#include "native_desktop.h"
#include "paste_judge.h"
#include "text_clipboard.h"

namespace cardwedge {

// Delivery on a Wayland desktop: the clipboard through the compositor's data control or our X
// selection, the keys through one of the compositor's ways to type, the window minimised and its
// focus watched through the toolkit. A Wayland client can see neither which application is in
// front nor where keys go, so the proof of a delivery is who fetched the text after the Ctrl+V,
// as PasteJudge rules: without it there is no Enter, and the delivery raises. This class only
// waits and types.
class DesktopWayland final : public Desktop {
 public:
  // `compositor`: what the judge must know of it. `running`: whether a program still runs.
  // `diagnostics`: where a delivery that cannot be confirmed is noted; none: not noted. `clock`:
  // what its waits wait on; none: the system's.
  DesktopWayland(std::shared_ptr<TextClipboard> clipboard, std::shared_ptr<KeyInjector> keys,
                 ApplicationWindows windows, PasteJudge::Compositor compositor,
                 std::function<bool(const ProgramId&)> running, std::ostream* diagnostics = nullptr,
                 Clock* clock = nullptr);

  // Where the compositor copies each new text (mutter), waits for its copy, bounded.
  void SetClipboardText(std::string_view cardText) override;
  void MinimiseApplication() override;
  // Raises DesktopError when our window still has the keyboard focus after the bound: a
  // compositor may ignore the minimise request (sway does). Then gives the clipboard managers a
  // moment to fetch the new text before the Ctrl+V.
  void WaitForOtherApplicationInFront() override;
  void SendKeyEvent(KeyEvent event) override;
  // Waits for the judge's verdict. Raises DesktopError (kPasteNotTaken) when nobody but the
  // clipboard managers fetched the text within the bound; goes on where the take cannot be
  // confirmed, and notes why; then lets the receiver insert the text before the Enter.
  void WaitForPasteTaken() override;

 private:
  // Hands the clipboard's new fetches to the judge.
  void TakeInFetches();
  // Hands them over as they come until `done` holds; false at `deadline`.
  bool TakeInFetchesUntil(const std::function<bool()>& done, Clock::TimePoint deadline);

  std::shared_ptr<TextClipboard> clipboard_;
  std::shared_ptr<KeyInjector> keys_;
  ApplicationWindows windows_;
  bool bridgeCopiesEachText_;
  std::ostream* diagnostics_;
  SystemClock systemClock_;
  Clock& clock_;
  PasteJudge judge_;
  int served_ = 0;  // the clipboard's answers the judge has heard of
  Clock::TimePoint offeredAt_{};
};

}  // namespace cardwedge
