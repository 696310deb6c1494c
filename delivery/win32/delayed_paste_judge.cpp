/*
 * Decides from who fetched a text, and when, whether the paste happened. Fetches set flags in
 * Fetched; once CtrlVSent has started the clock, repeated Verdict calls weigh the flags until one
 * outcome is final, and NewText clears everything for the next text.
 */
#include "delayed_paste_judge.h"

#include "desktop.h"

namespace cardwedge {

void DelayedPasteJudge::NewText() {
  phase_ = Phase::kOffered;
  receiverFetched_ = false;
  otherProgramFetched_ = false;
  unidentifiedBeforeCtrlV_ = false;
  unidentifiedAfterCtrlV_ = false;
  verdict_ = {};
}

void DelayedPasteJudge::CtrlVSent() {
  phase_ = Phase::kPasting;
  ctrlVAt_ = clock_.Now();
}

Clock::TimePoint DelayedPasteJudge::Deadline() const {
  return ctrlVAt_ + kDeliveryStepBound;
}

bool DelayedPasteJudge::Fetched(ClipboardOpener opener) {
  switch (opener) {
    case ClipboardOpener::kReceiver:
      receiverFetched_ = true;
      return true;
    case ClipboardOpener::kUnidentified:
      // Never refused: it may be the receiver itself (OLE's clipboard and RichEdit open so).
      (phase_ == Phase::kOffered ? unidentifiedBeforeCtrlV_ : unidentifiedAfterCtrlV_) = true;
      return true;
    case ClipboardOpener::kOtherProgram:
      otherProgramFetched_ = true;
      return receiverFetched_ || phase_ == Phase::kDecided;
  }
  return true;
}

DelayedPasteVerdict DelayedPasteJudge::Verdict(bool owning) {
  using Outcome = DelayedPasteVerdict::Outcome;
  // Before the Ctrl+V this is still undecided; after a decision, later fetches cannot change it.
  if (phase_ != Phase::kPasting) return verdict_;
  // Tested before ownership, so a fetch still counts when the clipboard was lost right after it.
  if (receiverFetched_) {
    verdict_ = {Outcome::kTaken};
  } else if (unidentifiedAfterCtrlV_) {
    verdict_ = {Outcome::kTaken, kTakenByUnidentifiedOpener};
  } else if (!owning) {
    // No fetch reaches us any more: the new owner serves the receiver, if anyone does.
    verdict_ = {Outcome::kUnconfirmed, kCardTypedUnconfirmed};
  } else if (clock_.Now() < Deadline()) {
    return verdict_;
  } else if (unidentifiedBeforeCtrlV_) {
    // That early fetch may have rendered the format and hidden the receiver's own, so "not taken"
    // would claim too much.
    verdict_ = {Outcome::kUnconfirmed, kRenderedForUnidentifiedOpener};
  } else {
    verdict_ = {Outcome::kNotTaken};
  }
  phase_ = Phase::kDecided;
  return verdict_;
}

}  // namespace cardwedge
