#pragma once

#include <chrono>
#include <memory>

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
class DesktopWayland final : public Desktop {
 public:
  // `bridgeCopiesEachChange`: the compositor fetches the text itself at every change of the
  // clipboard (mutter copying our X selection for its Wayland clients); that fetch is no paste.
  DesktopWayland(std::shared_ptr<TextClipboard> clipboard, std::shared_ptr<KeyInjector> keys,
                 ApplicationWindows windows, bool bridgeCopiesEachChange);

  void SetClipboardText(std::string_view cardText) override;
  void MinimiseApplication() override;
  // Raises DesktopError when our window still has the keyboard focus after the bound: a
  // compositor may ignore the minimise request (sway does).
  void WaitForOtherApplicationInFront() override;
  void SendKeyEvent(KeyEvent event) override;
  // Raises DesktopError when no receiver fetched the text within the bound; then lets the
  // receiver insert it before the Enter.
  void WaitForPasteTaken() override;

 private:
  std::shared_ptr<TextClipboard> clipboard_;
  std::shared_ptr<KeyInjector> keys_;
  ApplicationWindows windows_;
  bool bridgeCopiesEachChange_;
  int servedBeforePaste_ = 0;
};

}  // namespace cardwedge
