// Who took a card on Wayland, judged from who fetched its text before and after the Ctrl+V: one
// table of card sequences, each card with its fetches and the verdict it must get.
#include "paste_judge.h"

#include <gtest/gtest.h>

#include <set>

#include "desktop.h"
#include "virtual_clock.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;
using Outcome = PasteVerdict::Outcome;

// Both kSway and kMutter carry this process id, and the judge is given it as the compositor's, so
// either can be the compositor of a row. kXwayland is process 11, and the X11 row expects the same
// verdict for it.
constexpr long kCompositor = 10;

// The start ticks follow from the process id, so a program is the same one wherever a row names
// it, and two programs of one name stay apart: kKeeper is {200, 1200} and kKeeperRestarted {201,
// 1201}.
FetchingProgram Program(const char* name, long processId) {
  return {{processId, 1000 + static_cast<unsigned long long>(processId)}, name};
}

const Fetcher kEntry = Program("python3", 100);  // a GTK entry in front
const Fetcher kOtherEntry = Program("gnome-calc", 101);
const Fetcher kKeeper = Program("keeper", 200);  // a manager by no name of the list
const Fetcher kKeeperRestarted = Program("keeper", 201);
const Fetcher kStash = Program("stash", 210);        // a second one
const Fetcher kWlPaste = Program("wl-paste", 220);   // wl-paste --watch: a manager by its name
const Fetcher kSway = Program("sway", kCompositor);  // fetching for an X11 application
const Fetcher kXwayland = Program("Xwayland", 11);
const Fetcher kMutter = Program("mutter", kCompositor);
const Fetcher kClipman = Program("xfce4-clipman", 230);
// A fetch did happen but no program could be named for it, which differs from an empty list, where
// nobody fetched.
const Fetcher kUnnamed = std::nullopt;

// Rows fill these fields by position, so a row with `late` or `ended` must spell out `owning`
// first.
struct Card {
  std::vector<Fetcher> beforeCtrlV;
  std::vector<Fetcher> afterCtrlV;  // within the bound, in this order
  PasteVerdict verdict;
  bool owning = true;               // false: another program took the clipboard over
  std::vector<Fetcher> late = {};   // after the verdict, before the next card
  std::vector<Fetcher> ended = {};  // programs that end before the next card
};

// All cards of a row go through one judge in order, so a later card's verdict may rest on fetches
// seen with an earlier one.
struct JudgeCase {
  const char* name;
  std::vector<Card> cards;
  // With this set, one fetch by the compositor is its own copy of the text: kMutter alone after
  // the Ctrl+V gives kNotTaken, kMutter twice gives kTaken.
  bool bridgeCopiesEachText = false;  // GNOME
};

const PasteVerdict kTaken{Outcome::kTaken};
const PasteVerdict kNotTaken{Outcome::kNotTaken};
// The kUnconfirmed verdicts differ only in their reason, so the test compares that as well.
const PasteVerdict kThroughBridge{Outcome::kUnconfirmed, kFetchedThroughBridge};
const PasteVerdict kUnnamedFetcher{Outcome::kUnconfirmed, kFetcherUnnamed};
const PasteVerdict kTakenOver{Outcome::kUnconfirmed, kCardTypedUnconfirmed};

const JudgeCase kCases[] = {
    {"NoManager_TheEntrysFetchIsThePaste", {{{}, {kEntry}, kTaken}}},
    {"NobodyFetched_NotTaken", {{{}, {}, kNotTaken}}},
    {"ManagerReadsBeforeTheCtrlV_EntryTakes_TerminalDoesNot",
     {{{kKeeper}, {kEntry}, kTaken}, {{kKeeper}, {}, kNotTaken}}},
    {"ManagerClosedAfterTheSecondCard_EveryLaterCardTaken",
     {{{kKeeper}, {kEntry}, kTaken},
      {{kKeeper}, {kEntry}, kTaken, true, {}, {kKeeper}},
      {{}, {kEntry}, kTaken},
      {{}, {kEntry}, kTaken}}},
    {"ManagerBusyOnACard_ItsLateReadIsNoPaste",
     {{{kKeeper}, {kEntry}, kTaken},
      {{}, {kKeeper, kEntry}, kTaken},
      {{}, {kEntry}, kTaken, true, {kKeeper}},
      {{}, {kKeeper}, kNotTaken}}},
    {"ManagerSeenBeforeReadsLateOnEveryCard_TerminalGetsNoCard",
     {{{kKeeper}, {kEntry}, kTaken}, {{}, {kKeeper}, kNotTaken}, {{}, {kKeeper}, kNotTaken}}},
    {"ManagerKnownByNameReadsLateFromTheFirstCard_TerminalGetsNoCard",
     {{{}, {kWlPaste, kEntry}, kTaken}, {{}, {kWlPaste}, kNotTaken}}},
    {"FirstCard_ManagerBeforeTheCtrlV_NobodyElse_NotTaken", {{{kKeeper}, {}, kNotTaken}}},
    {"ReceiverFetchesTwice_ThenOneFetchesOnce_EveryCardTaken",
     {{{}, {kEntry, kEntry}, kTaken, true, {kEntry}},
      {{}, {kEntry, kEntry}, kTaken},
      {{}, {kOtherEntry}, kTaken}}},
    // It reads each new text as a manager does: taken for one, its own pastes are refused.
    {"ReceiverThatWatchesTheClipboard_TakenForAManager_OthersStillTaken",
     {{{kEntry}, {kEntry}, kNotTaken}, {{}, {kOtherEntry}, kTaken}}},
    {"TwoManagers_EachToldApart",
     {{{kKeeper, kStash}, {kEntry}, kTaken},
      {{kKeeper}, {kStash, kEntry}, kTaken},
      {{}, {kStash, kKeeper}, kNotTaken}}},
    {"ManagerRestartedUnderANewProcess_LearnedAtItsFirstRead",
     {{{kKeeper}, {kEntry}, kTaken, true, {}, {kKeeper}},
      {{kKeeperRestarted}, {kEntry}, kTaken},
      {{}, {kKeeperRestarted}, kNotTaken}}},
    {"ManagerTakesTheTextOver_TheEntryMayHaveFetchedFromIt_Unconfirmed",
     {{{kKeeper}, {}, kTakenOver, false}}},
    {"X11ApplicationThroughXwayland_Unconfirmed",
     {{{}, {kSway}, kThroughBridge}, {{}, {kXwayland}, kThroughBridge}}},
    {"X11ManagerThroughXwaylandBeforeTheCtrlV_EntryTakes",
     {{{kSway}, {kEntry}, kTaken}, {{kSway}, {}, kNotTaken}}},
    {"FetcherUnnamed_BeforeTheCtrlVNothing_AfterItUnconfirmed",
     {{{kUnnamed}, {}, kNotTaken}, {{}, {kUnnamed}, kUnnamedFetcher}}},
    {"Gnome_CopyThenAWaylandPasteThroughMutter_Taken",
     {{{kMutter}, {kMutter}, kTaken}, {{kMutter}, {}, kNotTaken}},
     true},
    {"Gnome_CopyLaterThanTheCtrlV_IsNoPaste",
     {{{}, {kMutter}, kNotTaken}, {{}, {kMutter, kMutter}, kTaken}},
     true},
    {"Gnome_X11ManagerAndX11Receiver_ToldByProcess",
     {{{kMutter, kClipman}, {kClipman, kClipman, kEntry}, kTaken},
      {{kMutter, kClipman}, {kClipman}, kNotTaken}},
     true},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in JudgeCase's namespace;
// without it a failure would print the raw bytes of the row.
void PrintTo(const JudgeCase& judged, std::ostream* out) {
  *out << judged.name;
}

class PasteJudgeTest : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(PasteJudgeTest, EachCardGetsItsVerdict) {
  testing::EventLog log;
  testing::VirtualClock clock(log);
  // The judge's callback reads this set by reference, so a program added after one card counts as
  // ended from then on.
  std::set<ProgramId> ended;
  PasteJudge judge(clock, {kCompositor, GetParam().bridgeCopiesEachText},
                   [&](const ProgramId& program) { return !ended.contains(program); });
  int number = 0;
  for (const Card& card : GetParam().cards) {
    SCOPED_TRACE("card " + std::to_string(++number));
    judge.NewText();
    for (const Fetcher& fetcher : card.beforeCtrlV) judge.Fetched(fetcher);
    clock.elapsed += 10ms;
    judge.CtrlVSent();
    // Asked once before any fetch, so that a card with nothing in `afterCtrlV` has a verdict too.
    PasteVerdict verdict = judge.Verdict(card.owning);
    // Each fetch replaces the verdict, even a decided one, so the last answer is compared: for
    // {kKeeper, kEntry} the one after kEntry.
    for (const Fetcher& fetcher : card.afterCtrlV) {
      clock.elapsed += 2ms;
      judge.Fetched(fetcher);
      verdict = judge.Verdict(card.owning);
    }
    if (verdict.outcome == Outcome::kUndecided) {
      // Brings the time since the Ctrl+V to 499 ms whatever the fetches used: two take 4 ms, and
      // 495 ms are added. The judge must still be waiting then.
      clock.elapsed += 499ms - 2ms * card.afterCtrlV.size();
      ASSERT_EQ(judge.Verdict(card.owning).outcome, Outcome::kUndecided) << "before the bound";
      // The end of the wait comes from the judge itself, so the test fixes only that it lies
      // beyond 499 ms.
      clock.PassTo(judge.Deadline());
      verdict = judge.Verdict(card.owning);
    }
    EXPECT_EQ(verdict.outcome, card.verdict.outcome);
    // Compares the text and not the pointers; a null reason counts as an empty one.
    EXPECT_STREQ(verdict.why == nullptr ? "" : verdict.why,
                 card.verdict.why == nullptr ? "" : card.verdict.why);
    // No verdict is asked for after these, so they can show only in the cards that follow.
    for (const Fetcher& fetcher : card.late) judge.Fetched(fetcher);
    // The program is dereferenced unchecked, so kUnnamed must not stand in `ended`.
    for (const Fetcher& program : card.ended) ended.insert(program->id);
    clock.elapsed += 1s;
  }
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cards, PasteJudgeTest, ::testing::ValuesIn(kCases),
                         [](const auto& judged) { return std::string(judged.param.name); });

}  // namespace
}  // namespace cardwedge
