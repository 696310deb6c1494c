#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "fetcher.h"

namespace cardwedge {

// A clipboard that serves a text from a thread of its own, so that receivers get it while the
// user-interface thread is busy with the swipe cycle, and that tells when a receiver has fetched
// it: the X11 selection, and on Wayland the compositor's data control.
class TextClipboard {
 public:
  virtual ~TextClipboard() = default;

  // Offers the text, given as UTF-8, until another program takes the clipboard; raises
  // DesktopError when the clipboard cannot be taken.
  virtual void Offer(const std::string& utf8Text) = 0;
  // Waits until more than `served` requests for the text itself have been answered (counted
  // across texts, as FetchersAfter gives them); false after `bound`.
  virtual bool WaitForTextServedAfter(int served, std::chrono::milliseconds bound) const = 0;
  // Who fetched the current text in the answers after the first `served`, in their order;
  // `served` becomes the count of answers so far.
  virtual std::vector<Fetcher> FetchersAfter(int& served) const = 0;
  // Whether our text is still the clipboard's, or another program has taken it since the last
  // Offer (a clipboard manager that offers each new text as its own).
  virtual bool Owning() const = 0;
};

}  // namespace cardwedge
