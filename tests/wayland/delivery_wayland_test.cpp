// The real program on headless Wayland desktops, sway and labwc (wlroots), mutter (GNOME's), KWin
// with the desktop portal (KDE's) and the whole GNOME Shell, typing into a GTK entry that runs as a
// native Wayland client and under Xwayland.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "code_page_936.h"
#include "desktop.h"
#include "file_text.h"
#include "program_windows.h"
#include "simulated_port.h"
#include "simulated_reader.h"
#include "temp_dir.h"
#include "wayland_session.h"
#include "x_session.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;
using testing::CardTextOf;
using testing::ChildProcess;
using testing::Compositor;
using testing::FileText;
using testing::KdeConsent;
using testing::SampleCard;
using testing::TempDir;
using testing::WaitFor;
using testing::WaitForCycleEnd;
using testing::WaylandSession;

// How the program's line on standard error begins when auto-swipe mode goes off.
constexpr char kModeOff[] = "auto-swipe mode off";

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string NameOfParam(const ::testing::TestParamInfo<Compositor>& compositor) {
  return testing::NameOf(compositor.param);
}

}  // namespace

namespace testing {
void PrintTo(Compositor compositor, std::ostream* out) {
  *out << NameOf(compositor);
}
}  // namespace testing

namespace {

class WaylandDeliveryTest : public ::testing::TestWithParam<Compositor> {
 protected:
  explicit WaylandDeliveryTest(KdeConsent consent = KdeConsent::kGrantedUpFront)
      : session(GetParam(), consent) {}

  void SetUp() override {
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    std::filesystem::permissions(dir.Path(), static_cast<std::filesystem::perms>(0755));
    std::filesystem::copy_file(CARDWEDGE_PROGRAM, dir.Path() / "cardwedge");
    // The reader's replies taken as they come: a card in about 0.3 s instead of 2.8 s with the
    // fixed waits, which one case keeps (UseFixedReplyWaits).
    std::ofstream(dir.Path() / "sserver.ini") << "[reader]\r\nreplies=early\r\n";
    session.GiveToUser(dir.Path());
    session.GiveToUser(reader.DevicePath());
  }

  // Before StartProgram: no setting file, the program's fresh state.
  void UseFixedReplyWaits() { std::filesystem::remove(dir.Path() / "sserver.ini"); }

  // The GTK entry as a native Wayland client ("wayland") or under Xwayland ("x11"), with the
  // options of gtk_entry.py ("--read-only": it takes no paste).
  void StartReceiver(const std::string& backend, const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     std::string(CARDWEDGE_RECEIVERS) + "/gtk_entry.py"};
    argv.insert(argv.end(), options.begin(), options.end());
    receiver = session.Start(argv, {"GDK_BACKEND=" + backend});
    ASSERT_EQ(receiver->ReadLine(30s), "ready") << session.Report();
  }

  // Starts the program, its window under Xwayland unless `extra` says otherwise, and waits for
  // its first tick, so that its window is up.
  void StartProgram(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> environment = {"ASAN_OPTIONS=detect_leaks=0", "QT_QPA_PLATFORM=xcb"};
    environment.insert(environment.end(), extra.begin(), extra.end());
    program = session.Start({(dir.Path() / "cardwedge").string()}, environment);
    ASSERT_TRUE(WaitFor([this] { return !reader.Frames().empty(); }, 30s))
        << "the program does not poll; " << session.Report();
  }

  // A card read whole and then not delivered, after `delivered` cards: no signal, no cycle end,
  // and no further cycle, auto-swipe mode being off (as its line on standard error says).
  void ExpectReadButNotDelivered(int delivered = 0) {
    const auto blockReads = [this] {
      const auto frames = reader.Frames();
      return std::count_if(frames.begin(), frames.end(),
                           [](const auto& frame) { return frame.Is(ReaderCommand::kBlockRead); });
    };
    const auto modeOffLines = [this] { return Occurrences(ProgramDiagnostics(), kModeOff); };
    const int modeOffBefore = modeOffLines();
    const int reads = 30 * (delivered + 1);
    ASSERT_TRUE(WaitFor([&] { return blockReads() == reads; }, 30s)) << session.Report();
    ASSERT_TRUE(WaitFor([&] { return modeOffLines() > modeOffBefore; }, 30s))
        << ProgramDiagnostics() << session.Report();
    EXPECT_EQ(reader.SignalCount(), delivered) << session.Report();
    const auto frames = reader.Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(frames.back().Is(ReaderCommand::kBlockRead)) << "nothing after the last read";
    EXPECT_EQ(blockReads(), reads) << "auto-swipe mode is off: no further cycle";
  }

  // What the program wrote on its standard error.
  std::string ProgramDiagnostics() const { return FileText(session.Folder() / "cardwedge.log"); }

  // Brings the program's window back and clicks its start button, as the operator does to start
  // auto-swipe mode again. The window is an X window under Xwayland, where the click reaches it
  // even behind a native Wayland window.
  void ClickStartButton() {
    // By its class: mutter 48 draws X11 frames from a client of its own, whose frame window
    // bears the program's title too. The main window is the program's only one of that class
    // here; minimised, it is found all the same, and brought back.
    if (GetParam() == Compositor::kGnomeShell) {
      session.ActivateWindow(testing::kProgramWindow);  // mutter ignores other programs' asks
    } else {
      session.Run(
          {"/usr/bin/xdotool", "search", "--classname", "^cardwedge$", "windowactivate", "%1"});
    }
    const std::vector<std::string> click = {"/usr/bin/xdotool",
                                            "search",
                                            "--onlyvisible",
                                            "--classname",
                                            "^cardwedge$",
                                            "mousemove",
                                            "--window",
                                            "%1",
                                            std::to_string(testing::kStartStopButton.CentreX()),
                                            std::to_string(testing::kStartStopButton.CentreY()),
                                            "click",
                                            "1"};
    ASSERT_TRUE(WaitFor([&] { return session.Run(click).exitCode == 0; }, 5s)) << session.Report();
  }

  // After the desktop ended the program's session, with one card delivered before: the next card
  // is read but not typed, and the reason on standard error names the ended session; the start
  // button opens a new session, and the card after it arrives alone (a stale paste would lead its
  // line).
  void ExpectNextCardRefusedThenStartRecovers(const std::string& reason) {
    reader.Lay(SampleCard("chinese.card"));
    ASSERT_NO_FATAL_FAILURE(ExpectReadButNotDelivered(1));
    EXPECT_NE(ProgramDiagnostics().find(reason), std::string::npos) << ProgramDiagnostics();
    reader.Lift();
    ASSERT_NO_FATAL_FAILURE(ClickStartButton());
    if (GetParam() == Compositor::kGnomeShell) session.ActivateWindow("receiver gtk");
    ASSERT_NO_FATAL_FAILURE(ExpectCardArrives("commas.card", 2));
    EXPECT_EQ(receiver->ReadLine(1s), std::nullopt) << "nothing but the cards arrived";
  }

  // Lays a card and expects exactly its text in the receiver, then its cycle's end.
  void ExpectCardArrives(const char* cardFile, int signals) {
    const sim::Card card = SampleCard(cardFile);
    reader.Lay(card);
    ASSERT_EQ(receiver->ReadLine(30s), CodePage936ToUtf8(CardTextOf(card))) << session.Report();
    WaitForCycleEnd(reader, signals);
    reader.Lift();
  }

  WaylandSession session;
  TempDir dir;
  sim::SimulatedReader reader{dir.Path() / "dosdevices" / "com3"};
  std::unique_ptr<ChildProcess> program;
  std::unique_ptr<ChildProcess> receiver;
};

// What every desktop must do, whichever way to type it offers.
class EveryWaylandDesktopTest : public WaylandDeliveryTest {};

TEST_P(EveryWaylandDesktopTest, CardsArriveWholeInNativeAndXwaylandEntries_OneSignalEach) {
  // The reader's fixed reply waits, as a fresh program has them, once on Wayland.
  if (GetParam() == Compositor::kMutter) UseFixedReplyWaits();
  // The receiver opens after the program, as an operator's application in front would be.
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  int signals = 0;
  for (const char* backend : {"wayland", "x11"}) {
    SCOPED_TRACE(backend);
    ASSERT_NO_FATAL_FAILURE(StartReceiver(backend));
    for (const char* cardFile : {"chinese.card", "goods-receipt.card"}) {
      SCOPED_TRACE(cardFile);
      const sim::Card card = SampleCard(cardFile);
      reader.Lay(card);
      ASSERT_EQ(receiver->ReadLine(30s), CodePage936ToUtf8(CardTextOf(card))) << session.Report();
      WaitForCycleEnd(reader, ++signals);
      reader.Lift();
    }
    receiver.reset();
  }
}

// Nothing but the program: on sway, which ignores the minimise request, it keeps the focus; on
// labwc, mutter and KWin the focus goes to no application. The card cannot be typed anywhere.
TEST_P(EveryWaylandDesktopTest, NoApplicationInFront_NoSignalNoCycleEndModeOff) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  reader.Lay(SampleCard("goods-receipt.card"));
  ExpectReadButNotDelivered();
}

INSTANTIATE_TEST_SUITE_P(Desktops, EveryWaylandDesktopTest,
                         ::testing::Values(Compositor::kSway, Compositor::kLabwc,
                                           Compositor::kMutter, Compositor::kKwin),
                         NameOfParam);

// A clipboard manager reads every new clipboard text, in its own time, sometimes after the
// Ctrl+V: on sway through data control (wl-paste --watch, as cliphist and clipman do), on GNOME
// from the program's X selection (xfce4-clipman under Xwayland). Its read is not the receiver's
// paste: every card whole, then its Enter.
TEST_P(WaylandDeliveryTest, ClipboardManagerBeside_EachCardWholeBeforeItsEnter) {
  const std::filesystem::path kept = dir.Path() / "manager-kept";
  session.GiveToUser(dir.Path());
  const auto manager =
      GetParam() == Compositor::kSway
          ? session.Start({"/usr/bin/wl-paste", "--watch", "/bin/sh", "-c",
                           "cat >> '" + kept.string() + "'; echo >> '" + kept.string() + "'"})
          : session.Start({"/usr/bin/xfce4-clipman"}, {"GDK_BACKEND=x11"});
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(StartReceiver("wayland"));
  const sim::Card card = SampleCard("goods-receipt.card");
  const std::string expected = CodePage936ToUtf8(CardTextOf(card));
  for (int signals = 1; signals <= 4; ++signals) {
    SCOPED_TRACE("card " + std::to_string(signals));
    reader.Lay(card);
    ASSERT_EQ(receiver->ReadLine(30s), expected) << session.Report();
    WaitForCycleEnd(reader, signals);
    reader.Lift();
  }
  EXPECT_EQ(receiver->ReadLine(1s), std::nullopt) << "nothing but the cards arrived";
  EXPECT_TRUE(manager->Running()) << session.Report();
  if (GetParam() == Compositor::kSway) {
    std::ifstream in(kept);
    const std::string seen(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(seen.find(expected), std::string::npos) << "the manager read no card";
  }
}

// Clipboard managers on the desktops where the program offers its text through data control
// (sway, labwc, KWin): each fetches every new text there, as a receiver's paste does, and data
// control does not tell who fetched. Only a fetch beyond the managers' counts as the paste: every
// card whole where the application in front pastes, and no Enter, no signal where it does not. (On
// the first card after the program started, a manager that reads late cannot be told from a paste:
// the program has seen it at work on a card before each of these.)
class ClipboardManagerTest : public WaylandDeliveryTest {
 protected:
  // wl-paste --watch, as cliphist and clipman store texts: reads each new text once and keeps it.
  void StartReadingManager() {
    const std::string kept = (dir.Path() / "manager-kept").string();
    manager = session.Start({"/usr/bin/wl-paste", "--watch", "/bin/sh", "-c",
                             "cat >> '" + kept + "'; echo >> '" + kept + "'"});
  }

  // A manager that offers each new text as its own once it has read it (wl-copy of what
  // wl-paste --watch read, as wl-clip-persist and CopyQ do), so that the clipboard outlives the
  // program that set it.
  void StartTakingManager() {
    const std::string last = (dir.Path() / "manager-last").string();
    manager = session.Start(
        {"/usr/bin/wl-paste", "--watch", "/bin/sh", "-c",
         // Its own offer comes back to it: taken over once only.
         "text=$(cat; echo .); [ \"$text\" = \"$(cat \"$0\" 2>/dev/null; echo .)\" ] && exit 0; "
         "printf %s \"${text%.}\" > \"$0\"; printf %s \"${text%.}\" | wl-copy",
         last});
  }

  // An application in front that takes no paste: a terminal (foot, which pastes with
  // Ctrl+Shift+V) on sway and labwc; on KWin, where foot does not start headless, a read-only
  // entry.
  void StartNonPastingReceiver() {
    if (GetParam() == Compositor::kKwin) {
      ASSERT_NO_FATAL_FAILURE(StartReceiver("wayland", {"--read-only"}));
      return;
    }
    terminal = session.Start({"/usr/bin/foot", "/usr/bin/python3",
                              std::string(CARDWEDGE_RECEIVERS) + "/terminal_keys.py",
                              terminalLog.string()});
    ASSERT_TRUE(WaitFor([this] { return FileText(terminalLog).starts_with("ready\n"); }, 30s))
        << session.Report();
  }

  // What reached the application that takes no paste: the bytes the terminal sent, or the
  // read-only entry's lines ("^V" for a Ctrl+V, a line for each Enter).
  bool GotCtrlV() {
    if (GetParam() != Compositor::kKwin) return TerminalBytes().find("22\n") != std::string::npos;
    TakeInEntryLines(0ms);
    return std::ranges::count(entryLines, "^V") > 0;
  }
  bool GotEnter() {
    if (GetParam() != Compositor::kKwin) return TerminalBytes().find("\n13\n") != std::string::npos;
    TakeInEntryLines(1s);
    return std::ranges::count_if(entryLines, [](const std::string& line) { return line != "^V"; }) >
           0;
  }
  // The read-only entry's lines so far, waiting up to `bound` for the first new one.
  void TakeInEntryLines(std::chrono::milliseconds bound) {
    for (auto line = receiver->ReadLine(bound); line; line = receiver->ReadLine(0ms)) {
      entryLines.push_back(*line);
    }
  }
  std::vector<std::string> entryLines;
  std::string TerminalBytes() const { return FileText(terminalLog); }

  // Cards whole in a GTK entry in front, each with its one signal, after `delivered`.
  void ExpectCardsWholeInAnEntry(int cards, int delivered = 0) {
    ASSERT_NO_FATAL_FAILURE(StartReceiver("wayland"));
    for (int card = 1; card <= cards; ++card) {
      SCOPED_TRACE("card " + std::to_string(card));
      ASSERT_NO_FATAL_FAILURE(ExpectCardArrives("goods-receipt.card", delivered + card));
    }
    EXPECT_EQ(receiver->ReadLine(1s), std::nullopt) << "nothing but the cards arrived";
    receiver.reset();
  }

  // The next card in front of the application that takes no paste: read, not typed, no signal,
  // auto-swipe mode off with the reason on standard error.
  void ExpectNextCardNotTaken(int delivered) {
    reader.Lay(SampleCard("goods-receipt.card"));
    ASSERT_NO_FATAL_FAILURE(ExpectReadButNotDelivered(delivered));
    EXPECT_TRUE(GotCtrlV()) << "the keys reached it: " << TerminalBytes() << session.Report();
    EXPECT_FALSE(GotEnter()) << TerminalBytes();
    EXPECT_NE(ProgramDiagnostics().find(kPasteNotTaken), std::string::npos) << ProgramDiagnostics();
  }

  std::unique_ptr<ChildProcess> manager;
  std::unique_ptr<ChildProcess> terminal;
  std::filesystem::path terminalLog = dir.Path() / "terminal-keys";
};

TEST_P(ClipboardManagerTest, ReadingManager_CardsWholeInAnEntry_ThenNotTypedInATerminal) {
  StartReadingManager();
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(ExpectCardsWholeInAnEntry(3));
  ASSERT_NO_FATAL_FAILURE(StartNonPastingReceiver());
  ExpectNextCardNotTaken(3);
  const std::string kept = FileText(dir.Path() / "manager-kept");
  EXPECT_NE(kept.find(CodePage936ToUtf8(CardTextOf(SampleCard("goods-receipt.card")))),
            std::string::npos)
      << "the manager read the cards";
}

// The user closes the manager between cards: from then on nobody but the receiver fetches.
TEST_P(ClipboardManagerTest, ManagerClosedAfterTheSecondCard_EveryLaterCardWholeWithItsSignal) {
  StartReadingManager();
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(StartReceiver("wayland"));
  ASSERT_NO_FATAL_FAILURE(ExpectCardArrives("goods-receipt.card", 1));
  ASSERT_NO_FATAL_FAILURE(ExpectCardArrives("chinese.card", 2));
  manager.reset();
  for (int card = 3; card <= 5; ++card) {
    SCOPED_TRACE("card " + std::to_string(card));
    ASSERT_NO_FATAL_FAILURE(ExpectCardArrives(card == 4 ? "commas.card" : "chinese.card", card));
  }
  EXPECT_EQ(receiver->ReadLine(1s), std::nullopt) << "nothing but the cards arrived";
  EXPECT_EQ(ProgramDiagnostics().find(kPasteNotTaken), std::string::npos) << ProgramDiagnostics();
}

// The manager is busy for a moment (held until a second after the entry had the card): the card
// arrives whole with its Enter and its signal, and the manager is still told apart afterwards.
TEST_P(ClipboardManagerTest, ManagerBusyForASecondOnACard_CardWholeWithItsSignal) {
  StartReadingManager();
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(StartReceiver("wayland"));
  ASSERT_NO_FATAL_FAILURE(ExpectCardArrives("goods-receipt.card", 1));
  ASSERT_EQ(::kill(manager->Pid(), SIGSTOP), 0);
  const sim::Card card = SampleCard("chinese.card");
  reader.Lay(card);
  const auto line = receiver->ReadLine(10s);
  std::this_thread::sleep_for(1s);
  ASSERT_EQ(::kill(manager->Pid(), SIGCONT), 0);
  ASSERT_EQ(line, CodePage936ToUtf8(CardTextOf(card))) << session.Report();
  WaitForCycleEnd(reader, 2);
  reader.Lift();
  ASSERT_NO_FATAL_FAILURE(ExpectCardArrives("commas.card", 3));
  receiver.reset();
  ASSERT_NO_FATAL_FAILURE(StartNonPastingReceiver());
  ExpectNextCardNotTaken(3);
}

INSTANTIATE_TEST_SUITE_P(Desktops, ClipboardManagerTest,
                         ::testing::Values(Compositor::kSway, Compositor::kLabwc,
                                           Compositor::kKwin),
                         NameOfParam);

// On sway, with a terminal in front: it shows the keys it got.
class SwayClipboardManagerTest : public ClipboardManagerTest {};

// A manager that read the earlier cards at once is late with the next (busy): its read, after the
// Ctrl+V, is still its own and not the paste.
TEST_P(SwayClipboardManagerTest, ManagerSeenOnEarlierCardsReadsLate_NotTakenForThePaste) {
  StartReadingManager();
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(ExpectCardsWholeInAnEntry(2));
  ASSERT_NO_FATAL_FAILURE(StartNonPastingReceiver());
  ASSERT_EQ(::kill(manager->Pid(), SIGSTOP), 0);
  reader.Lay(SampleCard("goods-receipt.card"));
  ASSERT_TRUE(WaitFor([this] { return GotCtrlV(); }, 30s)) << session.Report();
  ASSERT_EQ(::kill(manager->Pid(), SIGCONT), 0);
  ASSERT_NO_FATAL_FAILURE(ExpectReadButNotDelivered(2));
  EXPECT_FALSE(GotEnter()) << TerminalBytes();
}

// A manager that offers each new text as its own serves the receiver in the program's place:
// cards arrive whole in an entry, none refused (whether the entry fetched from the program or,
// having come later than the take-over, from the manager, is a race: the line "unconfirmed" may
// come for an entry's card); in front of a terminal the program cannot tell whether the card was
// taken, goes on, and says so.
TEST_P(SwayClipboardManagerTest, TakingManager_CardsWholeInAnEntry_UnconfirmedInATerminal) {
  StartTakingManager();
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(ExpectCardsWholeInAnEntry(2));
  EXPECT_EQ(ProgramDiagnostics().find(kPasteNotTaken), std::string::npos) << ProgramDiagnostics();
  ASSERT_NO_FATAL_FAILURE(StartNonPastingReceiver());
  reader.Lay(SampleCard("commas.card"));  // a new text: taken over again
  WaitForCycleEnd(reader, 3);
  EXPECT_NE(ProgramDiagnostics().find(kCardTypedUnconfirmed), std::string::npos)
      << session.Report();
}

INSTANTIATE_TEST_SUITE_P(Desktops, SwayClipboardManagerTest, ::testing::Values(Compositor::kSway),
                         NameOfParam);

// GNOME: the text goes through the program's X selection, which mutter copies at once, and a
// manager (xfce4-clipman under Xwayland) reads it there as well. A terminal in front takes
// nothing: no Enter, no signal.
class GnomeClipboardManagerTest : public ClipboardManagerTest {};

TEST_P(GnomeClipboardManagerTest, ManagerBeside_CardWholeInAnEntry_ThenNotTypedInATerminal) {
  manager = session.Start({"/usr/bin/xfce4-clipman"}, {"GDK_BACKEND=x11"});
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(ExpectCardsWholeInAnEntry(1));
  ASSERT_NO_FATAL_FAILURE(StartNonPastingReceiver());
  ExpectNextCardNotTaken(1);
  EXPECT_TRUE(manager->Running()) << session.Report();
}

INSTANTIATE_TEST_SUITE_P(Desktops, GnomeClipboardManagerTest,
                         ::testing::Values(Compositor::kMutter), NameOfParam);

// KWin minimises the program's window (sway ignores the request).
class KwinClipboardManagerTest : public ClipboardManagerTest {};

// The operator works in the receiver with the program's window in front of it: the program
// minimises itself, and the focus moves to the receiver while the manager reads.
TEST_P(KwinClipboardManagerTest, ReadingManager_ProgramInFront_NotTypedInANonPastingReceiver) {
  StartReadingManager();
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(ExpectCardsWholeInAnEntry(1));
  ASSERT_NO_FATAL_FAILURE(StartNonPastingReceiver());
  session.Run({"/usr/bin/xdotool", "search", "--onlyvisible", "--classname", "^cardwedge$",
               "windowactivate", "%1"});
  ExpectNextCardNotTaken(1);
}

INSTANTIATE_TEST_SUITE_P(Desktops, KwinClipboardManagerTest, ::testing::Values(Compositor::kKwin),
                         NameOfParam);

// A receiver that fetches each pasted text twice (in two formats), then one that fetches once:
// every card whole, with its Enter and its signal.
TEST_P(WaylandDeliveryTest, ReceiverFetchingTwice_ThenOneFetchingOnce_EachCardWithItsSignal) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(StartReceiver("wayland", {"--fetch-twice"}));
  ASSERT_NO_FATAL_FAILURE(ExpectCardArrives("goods-receipt.card", 1));
  ASSERT_NO_FATAL_FAILURE(ExpectCardArrives("chinese.card", 2));
  receiver.reset();
  ASSERT_NO_FATAL_FAILURE(StartReceiver("wayland"));
  ASSERT_NO_FATAL_FAILURE(ExpectCardArrives("commas.card", 3));
  ASSERT_NO_FATAL_FAILURE(ExpectCardArrives("goods-receipt.card", 4));
}

// The program's own window as a native Wayland client (Qt's wayland platform) instead of under
// Xwayland: minimised through xdg_toplevel where the compositor honours it, its focus heard
// through Qt.
TEST_P(WaylandDeliveryTest, ProgramAsNativeWaylandClient_CardArrives) {
  ASSERT_NO_FATAL_FAILURE(StartProgram({"QT_QPA_PLATFORM=wayland"}));
  ASSERT_NO_FATAL_FAILURE(StartReceiver("wayland"));
  const sim::Card card = SampleCard("chinese.card");
  reader.Lay(card);
  ASSERT_EQ(receiver->ReadLine(30s), CodePage936ToUtf8(CardTextOf(card))) << session.Report();
  WaitForCycleEnd(reader, 1);
}

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandDeliveryTest,
                         ::testing::Values(Compositor::kSway, Compositor::kMutter), NameOfParam);

// A desktop whose way to type is the desktop portal (KDE Plasma, say): the program finds neither a
// virtual keyboard nor mutter's interface on its bus, only the portal. The stand-in speaks the
// portal's interface on that bus, grants the consent a real portal would ask the user for, and
// types through mutter's interface on the session's own bus.
class WaylandPortalTest : public WaylandDeliveryTest {};

TEST_P(WaylandPortalTest, CardsArriveThroughThePortal_ASessionThePortalClosedIsToldByName) {
  const std::string programBus = session.StartEmptyBus();
  const auto portal = session.Start(
      {"/usr/bin/python3", std::string(CARDWEDGE_WAYLAND_TESTS) + "/portal_standin.py",
       "--mutter-bus", session.Bus()},
      {"DBUS_SESSION_BUS_ADDRESS=" + programBus});
  ASSERT_EQ(portal->ReadLine(30s), "ready") << session.Report();
  ASSERT_NO_FATAL_FAILURE(StartProgram({"DBUS_SESSION_BUS_ADDRESS=" + programBus}));
  ASSERT_NO_FATAL_FAILURE(StartReceiver("wayland"));
  ASSERT_NO_FATAL_FAILURE(ExpectCardArrives("chinese.card", 1));
  // The consent is kept for the next start, beside the user's other state, for the user alone.
  const std::filesystem::path token =
      session.Home() / ".local" / "state" / "cardwedge" / "portal-restore-token";
  ASSERT_TRUE(std::filesystem::exists(token)) << session.Report();
  EXPECT_EQ(std::filesystem::status(token).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // The portal ends the session (its Closed signal): the next card is not typed, the start
  // button opens a new session, with the kept consent.
  ASSERT_EQ(::kill(portal->Pid(), SIGUSR1), 0);
  ExpectNextCardRefusedThenStartRecovers(
      "the desktop portal closed the program's keyboard session");
}

// The desktop asks its user at the program's start, and the dialog is closed unanswered (on
// Plasma 6 the real dialog is answered in KdeConsentDialogTest): the program starts all the same;
// the first card is read, neither typed nor signalled, with the reason; the start button and the
// next card ask again.
TEST_P(WaylandPortalTest, ConsentDialogClosedUnanswered_FirstCardNotTyped_StartAsksAgain) {
  const std::string programBus = session.StartEmptyBus();
  const auto portal = session.Start(
      {"/usr/bin/python3", std::string(CARDWEDGE_WAYLAND_TESTS) + "/portal_standin.py",
       "--mutter-bus", session.Bus(), "--close-first-dialog"},
      {"DBUS_SESSION_BUS_ADDRESS=" + programBus});
  ASSERT_EQ(portal->ReadLine(30s), "ready") << session.Report();
  ASSERT_NO_FATAL_FAILURE(StartProgram({"DBUS_SESSION_BUS_ADDRESS=" + programBus}));
  ASSERT_NO_FATAL_FAILURE(StartReceiver("wayland"));
  reader.Lay(SampleCard("chinese.card"));
  ASSERT_NO_FATAL_FAILURE(ExpectReadButNotDelivered());
  EXPECT_NE(ProgramDiagnostics().find("auto-swipe mode off, port \"3\": the desktop did not allow "
                                      "typing: its dialog was closed without an answer"),
            std::string::npos)
      << ProgramDiagnostics();
  reader.Lift();
  ASSERT_NO_FATAL_FAILURE(ClickStartButton());
  ASSERT_NO_FATAL_FAILURE(ExpectCardArrives("commas.card", 1));
  EXPECT_EQ(receiver->ReadLine(1s), std::nullopt) << "nothing but the card arrived";
}

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandPortalTest, ::testing::Values(Compositor::kMutter),
                         NameOfParam);

// A Wayland desktop that offers no way to type (no virtual keyboard, no remote-desktop service on
// the session bus): mutter, with its own interface out of reach on a bus of the program's own.
class WaylandNoWayToTypeTest : public WaylandDeliveryTest {};

TEST_P(WaylandNoWayToTypeTest, ReadButNotDelivered) {
  ASSERT_NO_FATAL_FAILURE(StartProgram({"DBUS_SESSION_BUS_ADDRESS=" + session.StartEmptyBus()}));
  ASSERT_NO_FATAL_FAILURE(StartReceiver("wayland"));
  reader.Lay(SampleCard("goods-receipt.card"));
  ExpectReadButNotDelivered();
  EXPECT_EQ(receiver->ReadLine(1s), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandNoWayToTypeTest,
                         ::testing::Values(Compositor::kMutter), NameOfParam);

// KDE Plasma: the desktop portal types through its KDE backend, which is started on demand and
// can crash or be restarted with the session's services, forgetting the program's session while
// the portal goes on taking its keys.
class KdePortalTest : public WaylandDeliveryTest {};

TEST_P(KdePortalTest, BackendRestartedBetweenCards_NextCardNotTyped_StartOpensANewSession) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(StartReceiver("wayland"));
  ASSERT_NO_FATAL_FAILURE(ExpectCardArrives("goods-receipt.card", 1));

  const int backend = session.BusNameOwnerPid("org.freedesktop.impl.portal.desktop.kde");
  ASSERT_GT(backend, 0) << session.Report();
  ASSERT_EQ(::kill(backend, SIGKILL), 0);
  ExpectNextCardRefusedThenStartRecovers(
      "org.freedesktop.impl.portal.desktop.kde stopped or restarted, which ended the program's "
      "keyboard session");
}

INSTANTIATE_TEST_SUITE_P(Desktops, KdePortalTest, ::testing::Values(Compositor::kKwin),
                         NameOfParam);

// Plasma 6 asks the user, in the portal's dialog ("Remote control requested"), before it lets a
// program type; the test answers it as a user does, with a key in the dialog (Enter: "Share",
// with "Allow restoring on future sessions" ticked as it comes; Escape: "Cancel"). The program
// asks at its start, before its window shows and before it reads any card.
class KdeConsentDialogTest : public WaylandDeliveryTest {
 protected:
  KdeConsentDialogTest() : WaylandDeliveryTest(KdeConsent::kAskedInTheDialog) {}

  void SetUp() override {
    WaylandDeliveryTest::SetUp();
    if (IsSkipped()) return;
    windows = session.WatchKdeWindows();
    ASSERT_NO_FATAL_FAILURE(StartReceiver("wayland"));
  }

  // Starts the program with `cardFile` on the reader, as an operator who laid a card first, and
  // waits for the portal's dialog: until it is answered the program reads nothing.
  void StartProgramBehindTheDialog(const char* cardFile) {
    const std::size_t framesBefore = reader.Frames().size();
    reader.Lay(SampleCard(cardFile));
    program = session.Start({(dir.Path() / "cardwedge").string()},
                            {"ASAN_OPTIONS=detect_leaks=0", "QT_QPA_PLATFORM=xcb"});
    ASSERT_NO_FATAL_FAILURE(WaitForTheDialog());
    EXPECT_EQ(reader.Frames().size(), framesBefore) << "the card was read while the dialog waits";
  }

  // The portal's dialog window, as KWin maps it.
  void WaitForTheDialog() {
    for (;;) {
      const std::optional<std::string> line = windows->ReadLine(30s);
      ASSERT_TRUE(line.has_value()) << "no dialog came; " << session.Report();
      if (line->starts_with(std::string("window ") + kPortalDialog + "\t")) return;
    }
  }

  // The dialog's lines the window watch has printed so far.
  int DialogsSeen() {
    int dialogs = 0;
    while (const std::optional<std::string> line = windows->ReadLine(0ms)) {
      if (line->starts_with(std::string("window ") + kPortalDialog + "\t")) ++dialogs;
    }
    return dialogs;
  }

  void Answer(int evdevCode) {
    const std::string failed = session.PressKeyInKdeWindow(kPortalDialog, evdevCode);
    ASSERT_EQ(failed, "") << session.Report();
  }

  // The card on the reader arrives, alone, with its cycle's end.
  void ExpectTheCardArrives(const char* cardFile, int signals) {
    ASSERT_EQ(receiver->ReadLine(30s), CodePage936ToUtf8(CardTextOf(SampleCard(cardFile))))
        << session.Report();
    WaitForCycleEnd(reader, signals);
    reader.Lift();
  }

  // The program's restore token, its first line.
  std::string KeptToken() const {
    const std::string kept =
        FileText(session.Home() / ".local" / "state" / "cardwedge" / "portal-restore-token");
    return kept.substr(0, kept.find('\n'));
  }

  static constexpr char kPortalDialog[] = "org.freedesktop.impl.portal.desktop.kde";
  static constexpr int kEnter = 28;
  static constexpr int kEscape = 1;
  std::unique_ptr<ChildProcess> windows;
};

TEST_P(KdeConsentDialogTest, SharedAtTheFirstStart_NextStartAsksNothing_AWithdrawnGrantAsksAgain) {
  ASSERT_NO_FATAL_FAILURE(StartProgramBehindTheDialog("chinese.card"));
  ASSERT_NO_FATAL_FAILURE(Answer(kEnter));
  ASSERT_NO_FATAL_FAILURE(ExpectTheCardArrives("chinese.card", 1));
  const std::string token = KeptToken();
  ASSERT_FALSE(token.empty()) << session.Report();

  // The next start: the kept token is honoured. A dialog would hold the card until its minute
  // was over, and then refuse it.
  program.reset();
  reader.Lay(SampleCard("goods-receipt.card"));
  program = session.Start({(dir.Path() / "cardwedge").string()},
                          {"ASAN_OPTIONS=detect_leaks=0", "QT_QPA_PLATFORM=xcb"});
  ASSERT_NO_FATAL_FAILURE(ExpectTheCardArrives("goods-receipt.card", 2));
  EXPECT_EQ(DialogsSeen(), 0) << session.Report();

  // The grant withdrawn from the permission store (what the portal keeps for the token): the
  // token is no longer honoured, the dialog asks again, and the card waits for its answer.
  program.reset();
  const testing::ProgramResult withdrawn =
      session.CallPermissionStore({"Delete", "remote-desktop", token});
  ASSERT_EQ(withdrawn.exitCode, 0) << withdrawn.err << session.Report();
  ASSERT_NO_FATAL_FAILURE(StartProgramBehindTheDialog("commas.card"));
  ASSERT_NO_FATAL_FAILURE(Answer(kEnter));
  ASSERT_NO_FATAL_FAILURE(ExpectTheCardArrives("commas.card", 3));
  EXPECT_EQ(receiver->ReadLine(1s), std::nullopt) << "nothing but the cards arrived";
}

// Cancel in the dialog: the program starts all the same; the first card is read and not typed,
// nor signalled, and stays on the reader; the start button asks again, and the card arrives.
TEST_P(KdeConsentDialogTest, RefusedAtTheFirstStart_CardNotTypedNorSignalled_StartAsksAgain) {
  ASSERT_NO_FATAL_FAILURE(StartProgramBehindTheDialog("chinese.card"));
  ASSERT_NO_FATAL_FAILURE(Answer(kEscape));
  ASSERT_NO_FATAL_FAILURE(ExpectReadButNotDelivered());
  EXPECT_NE(ProgramDiagnostics().find("auto-swipe mode off, port \"3\": the desktop did not "
                                      "allow typing: keyboard access was refused in its dialog"),
            std::string::npos)
      << ProgramDiagnostics();

  ASSERT_NO_FATAL_FAILURE(ClickStartButton());
  ASSERT_NO_FATAL_FAILURE(WaitForTheDialog());
  ASSERT_NO_FATAL_FAILURE(Answer(kEnter));
  ASSERT_NO_FATAL_FAILURE(ExpectTheCardArrives("chinese.card", 1));
  EXPECT_EQ(receiver->ReadLine(1s), std::nullopt) << "nothing but the card arrived";
}

INSTANTIATE_TEST_SUITE_P(Desktops, KdeConsentDialogTest, ::testing::Values(Compositor::kKwin),
                         NameOfParam);

// GNOME Shell shows its screen-sharing indicator while the program holds a remote-desktop
// session; the user may stop the session there. The next card is not typed; the card after the
// start button arrives alone: a paste in a session opened between the clipboard change and the
// Ctrl+V brought the previous card's text, which would lead its line.
class GnomeShellTest : public WaylandDeliveryTest {};

TEST_P(GnomeShellTest, SessionStoppedFromTheIndicator_NextCardNotTyped_StartOpensANewSession) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(StartReceiver("wayland"));
  session.ActivateWindow("receiver gtk");
  ASSERT_NO_FATAL_FAILURE(ExpectCardArrives("goods-receipt.card", 1));

  ASSERT_EQ(session.EvalInShell("Main.panel.statusArea.screenSharing._stopSharing(), 'stopped'"),
            "\"stopped\"")
      << session.Report();
  ExpectNextCardRefusedThenStartRecovers("GNOME stopped the program's remote-desktop session");
}

INSTANTIATE_TEST_SUITE_P(Desktops, GnomeShellTest, ::testing::Values(Compositor::kGnomeShell),
                         NameOfParam);

}  // namespace
}  // namespace cardwedge
