#include "paste_judge.h"

#include <algorithm>
#include <string_view>

#include "desktop.h"

namespace cardwedge {
namespace {

// Clipboard managers by the name of their process: a first guess, for a manager that has not
// been seen fetching outside a paste yet. wl-paste stands for those it runs per text (cliphist,
// clipman); klipper runs inside plasmashell since Plasma 5.
constexpr std::string_view kManagerNames[] = {
    "wl-paste", "cliphist",    "clipman",         "clipse",        "copyq",
    "klipper",  "plasmashell", "gpaste-daemon",   "xfce4-clipman", "parcellite",
    "clipit",   "diodon",      "wl-clip-persist", "clipcatd",      "greenclip",
};

}  // namespace

PasteJudge::PasteJudge(Clock& clock, Compositor compositor,
                       std::function<bool(const ProgramId&)> running)
    : clock_(clock), compositor_(compositor), running_(std::move(running)) {}

void PasteJudge::NewText() {
  std::erase_if(knownManagers_, [this](const ProgramId& manager) { return !running_(manager); });
  phase_ = Phase::kOffered;
  readAfterCtrlV_.clear();
  bridgeCopied_ = false;
  verdict_ = {};
}

void PasteJudge::CtrlVSent() {
  phase_ = Phase::kPasting;
  ctrlVAt_ = clock_.Now();
}

Clock::TimePoint PasteJudge::Deadline() const {
  return ctrlVAt_ + kDeliveryStepBound;
}

bool PasteJudge::IsBridge(const FetchingProgram& program) const {
  return program.id.processId == compositor_.process || program.name == "Xwayland";
}

bool PasteJudge::IsManager(const FetchingProgram& program) const {
  return knownManagers_.contains(program.id) ||
         std::ranges::find(kManagerNames, program.name) != std::end(kManagerNames);
}

void PasteJudge::Learn(const FetchingProgram& manager) {
  knownManagers_.insert(manager.id);
}

void PasteJudge::Fetched(const Fetcher& fetcher) {
  if (fetcher && IsBridge(*fetcher) && compositor_.bridgeCopiesEachText && !bridgeCopied_ &&
      phase_ != Phase::kDecided) {
    bridgeCopied_ = true;  // its copy, however late it comes
    return;
  }
  switch (phase_) {
    case Phase::kOffered:
      if (fetcher && !IsBridge(*fetcher)) Learn(*fetcher);
      return;
    case Phase::kPasting:
      Judge(fetcher);
      return;
    case Phase::kDecided:
      // After the verdict: a busy manager, or a receiver slower than the bound or fetching a
      // second time. Which, nothing tells: the read teaches nothing.
      return;
  }
}

void PasteJudge::Judge(const Fetcher& fetcher) {
  using Outcome = PasteVerdict::Outcome;
  const auto decide = [this](Outcome outcome, const char* why = nullptr) {
    verdict_ = {outcome, why};
    phase_ = Phase::kDecided;
  };
  if (!fetcher) return decide(Outcome::kUnconfirmed, kFetcherUnnamed);
  if (IsBridge(*fetcher)) {
    // On GNOME, after its copy the compositor fetches for its Wayland applications' pastes.
    if (compositor_.bridgeCopiesEachText) return decide(Outcome::kTaken);
    return decide(Outcome::kUnconfirmed, kFetchedThroughBridge);
  }
  readAfterCtrlV_.push_back(*fetcher);
  // A manager's read, however late, and however often it read the text before (xfce4-clipman
  // reads each text in six formats), is no paste.
  if (!IsManager(*fetcher)) decide(Outcome::kTaken);
}

PasteVerdict PasteJudge::Verdict(bool owning) {
  if (phase_ == Phase::kPasting && clock_.Now() >= Deadline()) {
    if (owning) {
      // A card that nobody pasted: whoever fetched it is a manager.
      for (const FetchingProgram& manager : readAfterCtrlV_) Learn(manager);
      verdict_ = {PasteVerdict::Outcome::kNotTaken};
    } else {
      // Another program took the clipboard over, and may have served the receiver in our place.
      verdict_ = {PasteVerdict::Outcome::kUnconfirmed, kCardTypedUnconfirmed};
    }
    phase_ = Phase::kDecided;
  }
  return verdict_;
}

}  // namespace cardwedge
