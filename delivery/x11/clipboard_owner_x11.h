#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "fetching_program.h"
#include "served_requests.h"
#include "text_clipboard.h"
#include "text_formats.h"
#include "unique_fd.h"
#include "x_application.h"
#include "x_display.h"

namespace cardwedge {

// Owns the CLIPBOARD selection from a connection and a thread of its own, so that receivers get
// the text while the user-interface thread is still busy with the swipe cycle (GTK and Tk ask
// for it only after the Ctrl+V arrives), and goes on serving it after the cycle until another
// program takes the clipboard.
class ClipboardOwnerX11 final : public TextClipboard {
 public:
  ClipboardOwnerX11();  // raises DesktopError when the display cannot be opened
  ~ClipboardOwnerX11() override;
  ClipboardOwnerX11(const ClipboardOwnerX11&) = delete;
  ClipboardOwnerX11& operator=(const ClipboardOwnerX11&) = delete;

  // Takes the CLIPBOARD selection with the text; raises DesktopError when the ownership cannot
  // be taken or confirmed.
  void Offer(const std::string& utf8Text) override;
  // Requests for the text itself, not for its list of formats, counted once the reply has
  // reached the server.
  int TextRequestsServed() const;
  bool WaitForTextServedAfter(int served, std::chrono::milliseconds bound) const override;
  // Waits until a text request after the first `served` has been answered to `receiver`; false
  // after `bound`. Clipboard managers (and mutter, muffin and their kin, which keep a copy of
  // every new clipboard text) fetch it too, in their own time: their fetch is no paste.
  bool WaitForTextServedTo(const XApplication& receiver, int served,
                           std::chrono::milliseconds bound) const;
  std::vector<Fetcher> FetchersAfter(int& served) const override;
  bool Owning() const override;

 private:
  struct Atoms;
  void Serve();
  void TakeOwnership();  // on the serving thread
  void Answer(const XSelectionRequestEvent& request);
  Time ServerTime();
  void Wake();

  XDisplayHandle display_;
  Window window_ = 0;  // destroyed with the connection
  std::unique_ptr<Atoms> atoms_;
  UniqueFd wakeRead_;
  UniqueFd wakeWrite_;
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  bool ownRequested_ = false;  // Offer() waits for the serving thread to take the clipboard
  bool ownDone_ = false;
  bool ownSucceeded_ = false;
  std::optional<OfferedText> text_;
  Time ownedSince_ = CurrentTime;
  bool owning_ = false;
  unsigned long long offeredAt_ = 0;  // in FetchingPrograms' ticks
  // Who asked: the X client, and the program behind it.
  struct XRequestor {
    XApplication application;
    Fetcher fetcher;
  };
  ServedRequests<XRequestor> served_;
};

}  // namespace cardwedge
