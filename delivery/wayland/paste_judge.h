#pragma once

#include <chrono>
#include <functional>
#include <set>
#include <vector>

#include "clock.h"
#include "fetcher.h"

namespace cardwedge {

// Why a card was typed although nothing proves that the application in front took it (the
// take-over by another program is kCardTypedUnconfirmed, desktop.h).
inline constexpr char kFetchedThroughBridge[] =
    "card typed unconfirmed: it was fetched through Xwayland (for an X11 application: the one in "
    "front, or a clipboard manager), so whether the application in front took it cannot be told";
inline constexpr char kFetcherUnnamed[] =
    "card typed unconfirmed: the program that fetched it could not be seen, so whether the "
    "application in front took it cannot be told";

struct PasteVerdict {
  enum class Outcome {
    kUndecided,    // nobody took the text yet, and the bound has not passed
    kTaken,        // a program that is no clipboard manager fetched it after the Ctrl+V
    kUnconfirmed,  // typed on, but nothing proves the take: `why` says what was seen
    kNotTaken,     // nobody but the clipboard managers fetched it within the bound
  };
  Outcome outcome = Outcome::kUndecided;
  const char* why = nullptr;  // for kUnconfirmed

  friend bool operator==(const PasteVerdict&, const PasteVerdict&) = default;
};

// Judges on Wayland whether the application in front took a card's text, from who fetched it
// and when: before or after the Ctrl+V. Clipboard managers fetch every new text as well, and are
// told apart as the programs seen fetching outside a paste. The rule, and what it cannot tell,
// is described once in docs/desktops.md ("What counts as the paste on Wayland").
class PasteJudge {
 public:
  // What the judge must know of the compositor.
  struct Compositor {
    // Its process: it (or Xwayland) fetches for the X11 applications, a paste and a manager's
    // read alike.
    long process = -1;
    // The compositor copies each new text at once (mutter, from our X selection), and fetches
    // for its Wayland applications' pastes afterwards (GNOME's managers read its copy).
    bool bridgeCopiesEachText = false;
  };

  // `running`: whether a program still runs, so that a manager that has ended is forgotten.
  PasteJudge(Clock& clock, Compositor compositor, std::function<bool(const ProgramId&)> running);

  // A card's text is offered; what was fetched of the last one counts no more.
  void NewText();
  // One fetch of the current text, written whole, in the order they came.
  void Fetched(const Fetcher& fetcher);
  // The Ctrl+V goes out now: fetches from here on may be the paste.
  void CtrlVSent();
  // After the Ctrl+V: taken or unconfirmed as soon as a fetch shows it; not taken (or, where
  // `owning` is false because another program took the clipboard over and may have served the
  // receiver in our place, unconfirmed) once the bound has passed without one.
  PasteVerdict Verdict(bool owning);
  // When a verdict falls at the latest.
  Clock::TimePoint Deadline() const;
  // Whether the compositor's copy of the current text has come (bridgeCopiesEachText).
  bool BridgeCopied() const { return bridgeCopied_; }

 private:
  enum class Phase { kOffered, kPasting, kDecided };
  bool IsBridge(const FetchingProgram& program) const;
  bool IsManager(const FetchingProgram& program) const;
  void Learn(const FetchingProgram& manager);
  void Judge(const Fetcher& fetcher);

  Clock& clock_;
  Compositor compositor_;
  std::function<bool(const ProgramId&)> running_;
  // The programs seen fetching a text outside a paste: before its Ctrl+V, or one that nobody
  // pasted. Kept while they run.
  std::set<ProgramId> knownManagers_;
  Phase phase_ = Phase::kDecided;
  Clock::TimePoint ctrlVAt_{};
  std::vector<FetchingProgram> readAfterCtrlV_;
  bool bridgeCopied_ = false;
  PasteVerdict verdict_;
};

}  // namespace cardwedge
