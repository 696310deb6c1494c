#pragma once

#include <chrono>
#include <memory>
#include <ostream>

#include "desktop.h"
#include "key_injector.h"
#include "native_desktop.h"
#include "text_clipboard.h"

namespace cardwedge {

// Delivery on a Wayland desktop: the clipboard through the compositor's data control or our X
// selection, the keys through one of the compositor's ways to type, the window minimised and its
// focus watched through the toolkit. A Wayland client can see neither which application is in
// front nor where keys go, so the proof of a delivery is the receiver fetching the text: without
// it there is no Enter, and the delivery raises.
//
// Clipboard managers fetch every new text as well, a few milliseconds after the offer: through
// data control (Klipper, cliphist and clipman through wl-paste --watch), which does not tell who
// fetched, or from our X selection under Xwayland (CopyQ, xfce4-clipman), beside mutter's own
// copy. So before the Ctrl+V the managers are given their turn: the fetches a new text got before
// its Ctrl+V are theirs (mutter's copy among them), and so are as many later ones as the managers
// made of the last text beside its paste. Only a fetch beyond those counts as the paste.
class DesktopWayland final : public Desktop {
 public:
  // `bridgeCopiesEachChange`: the compositor fetches the text itself at every change of the
  // clipboard (mutter copying our X selection for its Wayland clients), which the keys must wait
  // for; that fetch is no paste. `diagnostics`: where a delivery that cannot be confirmed is
  // noted; none: not noted.
  DesktopWayland(std::shared_ptr<TextClipboard> clipboard, std::shared_ptr<KeyInjector> keys,
                 ApplicationWindows windows, bool bridgeCopiesEachChange,
                 std::ostream* diagnostics = nullptr);

  void SetClipboardText(std::string_view cardText) override;
  void MinimiseApplication() override;
  // Raises DesktopError when our window still has the keyboard focus after the bound: a
  // compositor may ignore the minimise request (sway does). Then lets the clipboard managers
  // fetch the new text before the Ctrl+V.
  void WaitForOtherApplicationInFront() override;
  void SendKeyEvent(KeyEvent event) override;
  // Raises DesktopError when no receiver fetched the text within the bound; then lets the
  // receiver insert it before the Enter. Where a clipboard manager took the text over meanwhile,
  // the receiver may have fetched it from the manager: goes on, and notes that it cannot tell.
  void WaitForPasteTaken() override;

 private:
  void WaitForManagersFetches();
  int FetchesOfText() const;  // since the current text was offered

  std::shared_ptr<TextClipboard> clipboard_;
  std::shared_ptr<KeyInjector> keys_;
  ApplicationWindows windows_;
  bool bridgeCopiesEachChange_;
  std::ostream* diagnostics_;
  std::chrono::steady_clock::time_point offeredAt_;
  int servedBeforeOffer_ = 0;
  // How often the managers fetched the last text: how many fetches to expect of the next one.
  int managerFetches_ = 0;
  // Fetches that are no paste: the compositor's copy, the managers'.
  int servedBeforePaste_ = 0;
};

}  // namespace cardwedge
