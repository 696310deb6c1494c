// The Windows program cardwedge.exe under Wine on a private X server with openbox: simulated
// readers mapped to COM ports, and a receiving Windows window of the tests' own in front.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "code_page_936.h"
#include "program_windows.h"
#include "simulated_port.h"
#include "wine_prefix.h"
#include "x_session.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;
using testing::AwaitWindow;
using testing::CardTextOf;
using testing::ClickInWindow;
using testing::kDetectButton;
using testing::kHelpButton;
using testing::kHelpWindow;
using testing::kHideButton;
using testing::kMessageBox;
using testing::kProgramWindow;
using testing::kSetPortButton;
using testing::SampleCard;
using testing::TempDir;
using testing::WaitFor;
using testing::WaitForCycleEnd;
using testing::WindowId;
using testing::WindowState;
using testing::WineProcess;
using testing::XSession;

constexpr char kReceiverWindow[] = "Receiver";

const std::filesystem::path kScreenshots = CARDWEDGE_E2E_SCREENSHOTS;

std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The Windows system the program runs on, by its locale: Wine takes the ANSI code page and the
// fonts from it. Set before the prefix boots, so that Wine's own processes share it.
class WindowsLocale {
 public:
  explicit WindowsLocale(const std::string& locale) {
    if (const char* previous = std::getenv("LC_ALL")) previous_ = previous;
    ::setenv("LC_ALL", locale.c_str(), 1);
  }
  ~WindowsLocale() {
    if (previous_) {
      ::setenv("LC_ALL", previous_->c_str(), 1);
    } else {
      ::unsetenv("LC_ALL");
    }
  }

 private:
  std::optional<std::string> previous_;
};

class ProgramWineTest : public ::testing::Test {
 protected:
  explicit ProgramWineTest(const std::string& locale = "zh_CN.UTF-8") : locale_(locale) {}

  // Starts the receiving window and waits until it has the focus.
  void StartReceiver() {
    receiver_ = wine.Start(receiverProgram, {(received.Path() / "lines.txt").string()});
    ASSERT_TRUE(
        WaitFor([this] { return receiver_->Output().find("ready") != std::string::npos; }, 60s))
        << "receiver did not start: " << receiver_->Output();
  }

  // Starts the program from its fresh folder and waits until its window shows.
  void StartProgram() {
    program_ = wine.Start(program, {});
    ASSERT_TRUE(WaitFor([] { return WindowState(kProgramWindow) == "Normal"; }, 60s))
        << "no main window; " << x.WindowManagerReport() << "\n"
        << testing::Capture("xwininfo -root -tree").value_or("(xwininfo failed)");
  }

  // The lines the receiver has recorded, each at its Enter.
  std::string Received() const { return FileText(received.Path() / "lines.txt"); }

  // Presses Enter on the message box until it has gone: a key sent while Wine is still setting
  // the box up is lost. Enter is let go only once the box has gone, as an operator's finger does:
  // pressed and let go at once, the release met the box going, and under load the next message box
  // then closed by itself within 40 ms.
  static bool CloseMessageBox(const std::string& box) {
    return WaitFor(
        [&] {
          if (WindowId(kMessageBox).empty()) return true;
          testing::Capture("xdotool keydown --window " + box + " Return");
          const bool gone = WaitFor([] { return WindowId(kMessageBox).empty(); }, 300ms);
          testing::Capture("xdotool keyup Return");
          return gone;
        },
        10s);
  }

  XSession x;
  WindowsLocale locale_;
  testing::WinePrefix wine;
  std::filesystem::path program = wine.Install(CARDWEDGE_WINDOWS_PROGRAM);
  std::filesystem::path receiverProgram = wine.Install(CARDWEDGE_WINDOWS_RECEIVER);
  TempDir received;
  std::unique_ptr<WineProcess> receiver_;
  std::unique_ptr<WineProcess> program_;
};

// On a Simplified Chinese Windows (ANSI code page 936, the system's own) and on an English one,
// where the receiver must take the text in Unicode to get the Chinese right.
class CardDelivery : public ProgramWineTest, public ::testing::WithParamInterface<const char*> {
 protected:
  CardDelivery() : ProgramWineTest(GetParam()) {}
};

TEST_P(CardDelivery, EachCardArrivesWholeBeforeEnter_ProgramMinimisedOneSignal) {
  sim::SimulatedReader reader(wine.PortLink(3));
  StartReceiver();
  StartProgram();
  const std::string locale = GetParam();
  x.Screenshot(kScreenshots / ("wine-main-window-" + locale + ".png"), "300x170+20+445");

  std::string expected;
  int signals = 0;
  for (const char* cardFile : {"chinese.card", "goods-receipt.card"}) {
    SCOPED_TRACE(cardFile);
    const sim::Card card = SampleCard(cardFile);
    reader.Lay(card);
    expected += CodePage936ToUtf8(CardTextOf(card)) + "\n";
    ASSERT_TRUE(WaitFor([&] { return Received().size() >= expected.size(); }, 30s))
        << "received so far: " << Received();
    EXPECT_EQ(Received(), expected);
    WaitForCycleEnd(reader, ++signals);
    EXPECT_EQ(WindowState(kProgramWindow), "Iconic");
    reader.Lift();
  }
  x.Screenshot(kScreenshots / ("wine-after-cards-" + locale + ".png"));
}

std::string LocaleName(const ::testing::TestParamInfo<const char*>& locale) {
  return std::string_view(locale.param).starts_with("zh_CN") ? "Chinese" : "English";
}
INSTANTIATE_TEST_SUITE_P(Locales, CardDelivery, ::testing::Values("zh_CN.UTF-8", "en_US.UTF-8"),
                         LocaleName);

TEST_F(ProgramWineTest, DetectButton_FindsReaderOnCom5_SetPortStoresIt_ErrorBoxWhenItCannot) {
  // A stored port text that is no number: the program starts with auto-swipe mode off.
  std::ofstream(program.parent_path() / "sserver.ini", std::ios::binary)
      << "[server]\r\nport=COM3\r\n";
  testing::SilentTerminal silent;
  wine.MapPort(2, silent.DevicePath());
  sim::SimulatedReader cardless(wine.PortLink(3));
  sim::SimulatedReader com5(wine.PortLink(5));
  com5.Lay(SampleCard("goods-receipt.card"));
  StartProgram();
  EXPECT_TRUE(cardless.Frames().empty()) << "auto-swipe mode should be off";

  ASSERT_TRUE(ClickInWindow(kProgramWindow, kDetectButton.CentreX(), kDetectButton.CentreY()));
  const std::string box = AwaitWindow(kMessageBox);
  ASSERT_FALSE(box.empty());
  x.Screenshot(kScreenshots / "wine-detect-found.png");
  ASSERT_TRUE(CloseMessageBox(box));

  ASSERT_TRUE(ClickInWindow(kProgramWindow, kSetPortButton.CentreX(), kSetPortButton.CentreY()));
  EXPECT_TRUE(WaitFor(
      [&] { return FileText(program.parent_path() / "sserver.ini") == "[server]\r\nport=5\r\n"; },
      10s))
      << FileText(program.parent_path() / "sserver.ini");
  EXPECT_EQ(com5.SignalCount(), 0);

  // A setting file that cannot be written: the default error box, and the program goes on.
  std::filesystem::permissions(program.parent_path() / "sserver.ini",
                               std::filesystem::perms::owner_read);
  ASSERT_TRUE(ClickInWindow(kProgramWindow, kSetPortButton.CentreX(), kSetPortButton.CentreY()));
  const std::string errorBox = AwaitWindow(kMessageBox);
  ASSERT_FALSE(errorBox.empty());
  x.Screenshot(kScreenshots / "wine-error-box.png");
  EXPECT_TRUE(CloseMessageBox(errorBox));
  EXPECT_EQ(WindowState(kProgramWindow), "Normal");
  EXPECT_EQ(FileText(program.parent_path() / "sserver.ini"), "[server]\r\nport=5\r\n");
}

TEST_F(ProgramWineTest, HideButton_ProgramMinimisedCyclesGoOn_CardStillArrives) {
  sim::SimulatedReader reader(wine.PortLink(3));
  StartReceiver();
  StartProgram();
  ASSERT_TRUE(ClickInWindow(kProgramWindow, kHideButton.CentreX(), kHideButton.CentreY()));
  ASSERT_TRUE(WaitFor([] { return WindowState(kProgramWindow) == "Iconic"; }, 10s));
  // Where the focus goes when a window is hidden is the window manager's choice; the keys of a
  // program already minimised go to whatever has it. The operator works in the receiver, so
  // clicks into its edit box (at 10, 10 of its client area, 440 × 28).
  ASSERT_TRUE(ClickInWindow(kReceiverWindow, 10 + 440 / 2, 10 + 28 / 2));

  const sim::Card card = SampleCard("chinese.card");
  reader.Lay(card);
  const std::string expected = CodePage936ToUtf8(CardTextOf(card)) + "\n";
  ASSERT_TRUE(WaitFor([&] { return Received().size() >= expected.size(); }, 30s))
      << "received so far: " << Received();
  EXPECT_EQ(Received(), expected);
  WaitForCycleEnd(reader, 1);
  EXPECT_EQ(WindowState(kProgramWindow), "Iconic");
}

// A second start brings the running program's window forward and ends; the first reads on.
TEST_F(ProgramWineTest, SecondStart_RestoresTheRunningWindowAndEnds) {
  StartProgram();
  ASSERT_TRUE(ClickInWindow(kProgramWindow, kHideButton.CentreX(), kHideButton.CentreY()));
  ASSERT_TRUE(WaitFor([] { return WindowState(kProgramWindow) == "Iconic"; }, 10s));
  const testing::ProgramResult second = wine.Run(program, {});
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_TRUE(WaitFor([] { return WindowState(kProgramWindow) == "Normal"; }, 10s));
  EXPECT_TRUE(program_->Running());
}

TEST_F(ProgramWineTest, HelpButton_OpensHelpWindowOverTheMainWindow_OkClosesIt) {
  StartProgram();
  ASSERT_TRUE(ClickInWindow(kProgramWindow, kHelpButton.CentreX(), kHelpButton.CentreY()));
  ASSERT_FALSE(AwaitWindow(kHelpWindow).empty());
  x.Screenshot(kScreenshots / "wine-help-window.png", "620x620+0+0");
  // The OK button, at (93, 379) in the window's client area, 75 × 25.
  ASSERT_TRUE(ClickInWindow(kHelpWindow, 93 + 75 / 2, 379 + 25 / 2));
  EXPECT_TRUE(WaitFor([] { return WindowId(kHelpWindow).empty(); }, 10s));
  EXPECT_EQ(WindowState(kProgramWindow), "Normal");
}

TEST_F(ProgramWineTest, StartedMinimised_NothingPolledUntilFirstRestored_ThenShownAtItsPlace) {
  sim::SimulatedReader reader(wine.PortLink(3));
  program_ = wine.StartMinimised(program);
  ASSERT_TRUE(WaitFor([] { return WindowState(kProgramWindow) == "Iconic"; }, 60s));
  std::this_thread::sleep_for(1500ms);  // three ticks, were the timer running
  EXPECT_TRUE(reader.Frames().empty()) << "the show event ran before the first restore";

  ASSERT_TRUE(testing::Capture("xdotool windowactivate " + WindowId(kProgramWindow)));
  ASSERT_TRUE(WaitFor([] { return WindowState(kProgramWindow) == "Normal"; }, 10s));
  EXPECT_TRUE(WaitFor([&] { return !reader.Frames().empty(); }, 10s)) << "auto-swipe mode is on";
  // The client area's top-left, below openbox's 20-pixel title bar at (35, 467).
  EXPECT_EQ(testing::Capture("xwininfo -id " + WindowId(kProgramWindow) +
                             " | grep -E 'Absolute upper-left (X|Y)' | grep -oE '[0-9]+$'"),
            std::string("38\n489\n"));
}

}  // namespace
}  // namespace cardwedge
