#pragma once

#include "clock.h"

namespace cardwedge {

// What a Windows delivery notes beside its verdict.
inline constexpr char kTakenByUnidentifiedOpener[] =
    "card taken by a program that opened the clipboard without a window (so it cannot be named) "
    "after the Ctrl+V: counted as the paste";
inline constexpr char kRenderedForUnidentifiedOpener[] =
    "card typed unconfirmed: a program that opened the clipboard without a window fetched it "
    "before the Ctrl+V, so the paste of the application in front could not be seen";

// Who opened the clipboard to fetch one of our formats, as the clipboard's owner window learns it
// when Windows asks it to render the format.
enum class ClipboardOpener {
  kReceiver,      // the process of the window in front (or of a window inside it)
  kUnidentified,  // opened with no window: Windows cannot tell who
  kOtherProgram,  // any other process: a clipboard manager, clipboard history
};

struct DelayedPasteVerdict {
  enum class Outcome {
    kUndecided,    // nobody took the text yet, and the bound has not passed
    kTaken,        // the receiver fetched it (`note` set where it was an unidentified opener)
    kUnconfirmed,  // typed on, but nothing proves the take: `note` says what was seen
    kNotTaken,     // nothing fetched it within the bound while we owned the clipboard
  };
  Outcome outcome = Outcome::kUndecided;
  const char* note = nullptr;

  friend bool operator==(const DelayedPasteVerdict&, const DelayedPasteVerdict&) = default;
};

// Judges on Windows whether the application in front took a card's text. The text is offered
// with delayed rendering, so each fetch of a format not yet rendered reaches us with who fetched.
// A format once rendered is kept by Windows and later fetches of it reach nobody: so another
// program is refused the text until the receiver has fetched it (its fetch would otherwise be
// hidden), and gets it once the verdict is in (everything is rendered then). The rule, and what
// it cannot tell, is described in docs/desktops.md ("What counts as the paste on Windows").
class DelayedPasteJudge {
 public:
  explicit DelayedPasteJudge(Clock& clock) : clock_(clock) {}

  // A card's text is offered; what was fetched of the last one counts no more.
  void NewText();
  // A fetch of one of the current text's formats. Returns whether it is rendered for the opener.
  bool Fetched(ClipboardOpener opener);
  // Whether another program (a clipboard manager) has fetched the current text.
  bool OtherProgramFetched() const { return otherProgramFetched_; }
  // The Ctrl+V goes out now.
  void CtrlVSent();
  // After the Ctrl+V: taken as soon as the receiver's fetch shows it; unconfirmed as soon as
  // `owning` is false (another program took the clipboard over and may serve the receiver in our
  // place); after the bound without either, not taken. Kept once given.
  DelayedPasteVerdict Verdict(bool owning);
  // When a verdict falls at the latest.
  Clock::TimePoint Deadline() const;

 private:
  enum class Phase { kOffered, kPasting, kDecided };

  Clock& clock_;
  Phase phase_ = Phase::kOffered;
  Clock::TimePoint ctrlVAt_;
  bool receiverFetched_ = false;
  bool otherProgramFetched_ = false;
  bool unidentifiedBeforeCtrlV_ = false;
  bool unidentifiedAfterCtrlV_ = false;
  DelayedPasteVerdict verdict_;
};

}  // namespace cardwedge
