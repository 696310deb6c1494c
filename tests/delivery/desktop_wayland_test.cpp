// DesktopWayland's waits and keys on virtual time, with fakes for what it stands on: a clipboard
// whose fetchers come at scripted moments, a keyboard that records, the toolkit's focus. What the
// judge rules is paste_judge_test's; here: what is typed, when, and what is raised.
#include "desktop_wayland.h"

#include <gtest/gtest.h>

#include <sstream>

#include "virtual_clock.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;
using testing::EventLog;
using testing::VirtualClock;

const Fetcher kEntry = FetchingProgram{{100, 1100}, "python3"};
const Fetcher kMutter = FetchingProgram{{10, 1010}, "mutter"};
constexpr long kCompositor = 10;

// Serves each offered text to the fetchers scripted for it, each at its moment after the offer;
// a wait for a fetch passes the virtual time to it, or to the wait's bound.
class ScriptedClipboard final : public TextClipboard {
 public:
  struct Fetch {
    std::chrono::milliseconds afterOffer;
    Fetcher fetcher;
  };
  explicit ScriptedClipboard(VirtualClock& clock) : clock_(clock) {}

  void Offer(const std::string& utf8Text) override {
    offered.push_back(utf8Text);
    offeredAt_ = clock_.Now();
    pending_ = script;
    base_ = servedSoFar_;  // the count of answers goes on across texts
  }
  bool WaitForTextServedAfter(int served, std::chrono::milliseconds bound) const override {
    const std::size_t index = static_cast<std::size_t>(served) - base_;
    if (index < pending_.size() &&
        offeredAt_ + pending_[index].afterOffer <= clock_.Now() + bound) {
      clock_.PassTo(offeredAt_ + pending_[index].afterOffer);
      return true;
    }
    clock_.PassTo(clock_.Now() + bound);
    return false;
  }
  std::vector<Fetcher> FetchersAfter(int& served) const override {
    std::vector<Fetcher> fetchers;
    for (std::size_t i = static_cast<std::size_t>(served) - base_; i < pending_.size(); ++i) {
      if (offeredAt_ + pending_[i].afterOffer > clock_.Now()) break;
      fetchers.push_back(pending_[i].fetcher);
      servedSoFar_ = static_cast<std::size_t>(++served);
    }
    return fetchers;
  }
  bool Owning() const override { return owning; }

  std::vector<Fetch> script;  // for every text offered
  std::vector<std::string> offered;
  bool owning = true;

 private:
  VirtualClock& clock_;
  Clock::TimePoint offeredAt_;
  std::vector<Fetch> pending_;
  std::size_t base_ = 0;
  mutable std::size_t servedSoFar_ = 0;
};

class RecordingKeys final : public KeyInjector {
 public:
  void PrepareSession() override {
    ++prepared;
    if (!sessionEnded.empty()) throw DesktopError(std::exchange(sessionEnded, ""));
  }
  void SendKey(std::uint32_t evdevCode, bool pressed) override {
    keys.push_back({evdevCode, pressed});
  }
  void DropSession() override { ++dropped; }

  std::vector<std::pair<std::uint32_t, bool>> keys;
  int prepared = 0;
  int dropped = 0;
  std::string sessionEnded;  // raised by the next PrepareSession
};

class DesktopWaylandTest : public ::testing::Test {
 protected:
  DesktopWayland& Desktop(bool bridgeCopiesEachText = false) {
    ApplicationWindows windows;
    windows.minimise = [this] { ++minimised; };
    windows.focusedAfterPendingEvents = [this] { return clock.elapsed < focusLeavesAfter; };
    desktop.emplace(
        clipboard, keys, windows, PasteJudge::Compositor{kCompositor, bridgeCopiesEachText},
        [](const ProgramId&) { return true; }, &diagnostics, &clock);
    return *desktop;
  }
  // The steps in the swipe cycle's order, the Ctrl+V and Enter keys included.
  void Deliver(const std::string& text) {
    desktop->SetClipboardText(text);
    desktop->MinimiseApplication();
    desktop->WaitForOtherApplicationInFront();
    ctrlVAt = clock.elapsed;
    for (std::uint8_t key : {kVirtualKeyControl, kVirtualKeyV}) desktop->SendKeyEvent({key, false});
    for (std::uint8_t key : {kVirtualKeyV, kVirtualKeyControl}) desktop->SendKeyEvent({key, true});
    desktop->WaitForPasteTaken();
    desktop->SendKeyEvent({kVirtualKeyReturn, false});
    desktop->SendKeyEvent({kVirtualKeyReturn, true});
  }

  EventLog log;
  VirtualClock clock{log};
  std::shared_ptr<ScriptedClipboard> clipboard = std::make_shared<ScriptedClipboard>(clock);
  std::shared_ptr<RecordingKeys> keys = std::make_shared<RecordingKeys>();
  std::ostringstream diagnostics;
  std::chrono::nanoseconds focusLeavesAfter = 20ms;  // after the start: the minimise's effect
  std::chrono::nanoseconds ctrlVAt{};
  int minimised = 0;
  std::optional<DesktopWayland> desktop;
};

const std::vector<std::pair<std::uint32_t, bool>> kCtrlVThenEnter = {
    {kEvdevLeftCtrl, true},  {kEvdevV, true},     {kEvdevV, false},
    {kEvdevLeftCtrl, false}, {kEvdevEnter, true}, {kEvdevEnter, false}};

TEST_F(DesktopWaylandTest, ReceiverFetches_KeysInOrder_TheEnterAfterThePasteSettled) {
  clipboard->script = {{40ms, kEntry}};
  Desktop();
  Deliver("\xD6\xD0 1");
  EXPECT_EQ(clipboard->offered, std::vector<std::string>{"中 1"});
  EXPECT_EQ(minimised, 1);
  EXPECT_EQ(keys->keys, kCtrlVThenEnter);
  EXPECT_EQ(keys->prepared, 1);
  // The Ctrl+V once our window lost the focus and the managers had their first look; the Enter
  // 50 ms after the receiver's fetch.
  EXPECT_EQ(ctrlVAt, 20ms);
  EXPECT_EQ(clock.elapsed, 40ms + 50ms);
  EXPECT_EQ(diagnostics.str(), "");
}

TEST_F(DesktopWaylandTest, TwoCards_EachTypedOnItsOwnReceiversFetch) {
  clipboard->script = {{40ms, kEntry}};
  Desktop();
  Deliver("one");
  Deliver("two");
  EXPECT_EQ(clipboard->offered, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(keys->keys.size(), 12u);
  EXPECT_EQ(clock.elapsed, 2 * (40ms + 50ms));
}

TEST_F(DesktopWaylandTest, NobodyFetches_RaisesAtTheBound_NoEnter_SessionDropped) {
  Desktop();
  try {
    Deliver("card");
    FAIL() << "delivered";
  } catch (const DesktopError& error) {
    EXPECT_STREQ(error.what(), kPasteNotTaken);
  }
  EXPECT_EQ(clock.elapsed - ctrlVAt, kDeliveryStepBound);
  EXPECT_EQ(keys->keys.size(), 4u) << "the Ctrl+V only";
  EXPECT_EQ(keys->dropped, 1);
}

TEST_F(DesktopWaylandTest, OurWindowKeepsTheFocus_RaisesAtTheBound_NothingTyped) {
  focusLeavesAfter = 1h;
  Desktop();
  EXPECT_THROW(
      {
        try {
          Deliver("card");
        } catch (const DesktopError& error) {
          EXPECT_STREQ(error.what(), kNoApplicationInFront);
          throw;
        }
      },
      DesktopError);
  EXPECT_GE(clock.elapsed, kDeliveryStepBound);
  EXPECT_TRUE(keys->keys.empty());
}

TEST_F(DesktopWaylandTest, ClipboardTakenOver_TypedOnWithItsDiagnosticLine) {
  clipboard->owning = false;
  Desktop();
  Deliver("card");
  EXPECT_EQ(keys->keys, kCtrlVThenEnter);
  EXPECT_NE(diagnostics.str().find(kCardTypedUnconfirmed), std::string::npos) << diagnostics.str();
}

// GNOME: mutter copies each new X selection; the keys wait for its copy, so that its fetch is not
// taken for the paste, and its later fetch for a Wayland receiver is.
TEST_F(DesktopWaylandTest, Gnome_KeysWaitForMuttersCopy_ThenItsFetchForTheReceiverIsThePaste) {
  focusLeavesAfter = 0ms;
  clipboard->script = {{30ms, kMutter}, {60ms, kMutter}};
  Desktop(true);
  Deliver("card");
  EXPECT_EQ(ctrlVAt, 30ms) << "the Ctrl+V after mutter's copy";
  EXPECT_EQ(keys->keys, kCtrlVThenEnter);
  EXPECT_EQ(clock.elapsed, 60ms + 50ms);
}

// The desktop ended the keyboard session since the last card: this card is not offered, the next
// one opens a new session.
TEST_F(DesktopWaylandTest, SessionEnded_CardNotOfferedNorTyped_NextCardOpensANewOne) {
  clipboard->script = {{25ms, kEntry}};
  keys->sessionEnded = "the desktop portal closed the program's keyboard session";
  Desktop();
  EXPECT_THROW(Deliver("first"), DesktopError);
  EXPECT_TRUE(clipboard->offered.empty());
  EXPECT_TRUE(keys->keys.empty());
  Deliver("second");
  EXPECT_EQ(clipboard->offered, std::vector<std::string>{"second"});
  EXPECT_EQ(keys->prepared, 2);
  EXPECT_EQ(keys->keys, kCtrlVThenEnter);
}

}  // namespace
}  // namespace cardwedge
