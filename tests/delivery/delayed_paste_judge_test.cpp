// Who took a card on Windows, judged from who fetched its delayed formats before and after the
// Ctrl+V, and which fetches get the text: one table of cards, each with its fetches, what each
// was handed and the verdict the card must get.
#include "delayed_paste_judge.h"

#include <gtest/gtest.h>

#include "desktop.h"
#include "virtual_clock.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;
using Outcome = DelayedPasteVerdict::Outcome;

// A fetch, and whether the opener must get the text.
struct Fetch {
  ClipboardOpener opener;
  bool rendered;
};
constexpr Fetch kReceiver{ClipboardOpener::kReceiver, true};
constexpr Fetch kUnidentified{ClipboardOpener::kUnidentified, true};
constexpr Fetch kManagerRefused{ClipboardOpener::kOtherProgram, false};
constexpr Fetch kManagerServed{ClipboardOpener::kOtherProgram, true};

struct Card {
  std::vector<Fetch> beforeCtrlV;
  std::vector<Fetch> afterCtrlV;  // within the bound, in this order
  DelayedPasteVerdict verdict;
  bool owning = true;            // false: another program took the clipboard over
  std::vector<Fetch> late = {};  // after the verdict
};

struct JudgeCase {
  const char* name;
  std::vector<Card> cards;
};

const DelayedPasteVerdict kTaken{Outcome::kTaken};
const DelayedPasteVerdict kNotTaken{Outcome::kNotTaken};
const DelayedPasteVerdict kTakenUnidentified{Outcome::kTaken, kTakenByUnidentifiedOpener};
const DelayedPasteVerdict kTakenOver{Outcome::kUnconfirmed, kCardTypedUnconfirmed};
const DelayedPasteVerdict kUnidentifiedFirst{Outcome::kUnconfirmed, kRenderedForUnidentifiedOpener};

const JudgeCase kCases[] = {
    {"EditBoxPastes_Taken", {{{}, {kReceiver}, kTaken}}},
    {"NothingPastes_NotTaken_ThenTheNextCardTaken",
     {{{}, {}, kNotTaken}, {{}, {kReceiver}, kTaken}}},
    {"ReceiverFetchesEveryFormat_Taken", {{{}, {kReceiver, kReceiver, kReceiver}, kTaken}}},
    // A clipboard manager reads each new text: refused until the receiver has its text, so that
    // the receiver's fetch still reaches us; served once it has, or once the verdict is in.
    {"ManagerBeforeTheCtrlV_RefusedSoThePasteIsSeen",
     {{{kManagerRefused}, {kReceiver, kManagerServed}, kTaken, true, {kManagerServed}}}},
    {"ManagerBeforeTheCtrlV_NothingPastes_NotTaken",
     {{{kManagerRefused, kManagerRefused}, {}, kNotTaken, true, {kManagerServed}}}},
    {"ManagerAfterTheCtrlV_BeforeThePaste_StillRefused",
     {{{}, {kManagerRefused, kReceiver}, kTaken}}},
    {"ManagerOnly_AfterTheCtrlV_NotTaken", {{{}, {kManagerRefused}, kNotTaken}}},
    // OLE's clipboard and RichEdit open the clipboard with no window: after the Ctrl+V that is
    // the paste, as far as anyone can tell.
    {"UnidentifiedOpenerAfterTheCtrlV_TakenWithANote", {{{}, {kUnidentified}, kTakenUnidentified}}},
    {"UnidentifiedOpenerBeforeTheCtrlV_ItsRenderHidesThePaste_Unconfirmed",
     {{{kUnidentified}, {}, kUnidentifiedFirst}}},
    {"UnidentifiedBeforeTheCtrlV_ReceiverFetchesAnotherFormat_Taken",
     {{{kUnidentified}, {kReceiver}, kTaken}}},
    // A receiver that reads each new text itself has it before the Ctrl+V.
    {"ReceiverReadsBeforeTheCtrlV_Taken", {{{kReceiver}, {}, kTaken}}},
    {"ClipboardTakenOver_Unconfirmed", {{{kManagerRefused}, {}, kTakenOver, false}}},
    {"ReceiverFetchedBeforeATakeOver_Taken", {{{kReceiver}, {}, kTaken, false}}},
};

void PrintTo(const JudgeCase& judged, std::ostream* out) {
  *out << judged.name;
}

class DelayedPasteJudgeTest : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(DelayedPasteJudgeTest, EachCardGetsItsVerdict_EachFetchWhatItMay) {
  testing::EventLog log;
  testing::VirtualClock clock(log);
  DelayedPasteJudge judge(clock);
  int number = 0;
  const auto fetch = [&](const Fetch& one) {
    EXPECT_EQ(judge.Fetched(one.opener), one.rendered) << "opener " << static_cast<int>(one.opener);
  };
  for (const Card& card : GetParam().cards) {
    SCOPED_TRACE("card " + std::to_string(++number));
    judge.NewText();
    for (const Fetch& early : card.beforeCtrlV) fetch(early);
    clock.elapsed += 30ms;
    judge.CtrlVSent();
    DelayedPasteVerdict verdict = judge.Verdict(card.owning);
    for (const Fetch& paste : card.afterCtrlV) {
      clock.elapsed += 2ms;
      fetch(paste);
      verdict = judge.Verdict(card.owning);
    }
    if (verdict.outcome == Outcome::kUndecided) {
      clock.elapsed += 499ms - 2ms * card.afterCtrlV.size();
      ASSERT_EQ(judge.Verdict(card.owning).outcome, Outcome::kUndecided) << "before the bound";
      clock.PassTo(judge.Deadline());
      verdict = judge.Verdict(card.owning);
    }
    EXPECT_EQ(verdict.outcome, card.verdict.outcome);
    EXPECT_STREQ(verdict.note == nullptr ? "" : verdict.note,
                 card.verdict.note == nullptr ? "" : card.verdict.note);
    for (const Fetch& late : card.late) fetch(late);
    EXPECT_EQ(judge.Verdict(card.owning), verdict) << "a verdict is kept";
    clock.elapsed += 1s;
  }
}

INSTANTIATE_TEST_SUITE_P(Cards, DelayedPasteJudgeTest, ::testing::ValuesIn(kCases),
                         [](const auto& judged) { return std::string(judged.param.name); });

}  // namespace
}  // namespace cardwedge
