// The real cardwedge program on a private X server with openbox, a simulated reader on COM3 and
// a real receiving application in front: what arrives there is what an operator would get.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "code_page_936.h"
#include "desktop.h"
#include "program_on_x.h"
#include "program_windows.h"
#include "run_program.h"
#include "simulated_port.h"
#include "simulated_reader.h"
#include "temp_dir.h"
#include "x_session.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;
using testing::AwaitWindow;
using testing::Capture;
using testing::CardTextOf;
using testing::ChildProcess;
using testing::ClickInWindow;
using testing::kDetectButton;
using testing::kHelpButton;
using testing::kHelpWindow;
using testing::kMessageBox;
using testing::kProgramWindow;
using testing::OuterPlace;
using testing::SampleCard;
using testing::TempDir;
using testing::WaitFor;
using testing::WaitForCycleEnd;
using testing::WindowId;
using testing::XSession;

const std::filesystem::path kScreenshots = CARDWEDGE_E2E_SCREENSHOTS;

using DeliveryE2eTest = testing::ProgramOnX;

class ReceiverDelivery : public DeliveryE2eTest,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(ReceiverDelivery, EachCardArrivesWholeThenEnter_ProgramIconifiedOneSignal) {
  // The reader's fixed reply waits, as a fresh program has them, once on X11.
  if (GetParam() == std::string("gtk")) UseFixedReplyWaits();
  StartReceiver(GetParam());
  StartProgram();
  x.Screenshot(kScreenshots / "main-window.png", "300x170+20+445");

  int signals = 0;
  for (const char* cardFile : {"chinese.card", "goods-receipt.card", "commas.card"}) {
    SCOPED_TRACE(cardFile);
    const sim::Card card = SampleCard(cardFile);
    const std::string expected = CodePage936ToUtf8(CardTextOf(card));
    reader.Lay(card);
    // Later cards find the program minimised already.
    EXPECT_EQ(receiver->ReadLine(30s), expected);
    WaitForCycleEnd(reader, ++signals);
    EXPECT_EQ(WindowState(), "Iconic");
    EXPECT_EQ(Clipboard(), expected);  // served on after the cycle
    // Latin-1 text is offered as STRING too; text beyond Latin-1 only in the UTF-8 formats.
    const std::string targets =
        "\n" + Capture("xclip -o -selection clipboard -t TARGETS").value_or("");
    const bool latin1 = std::all_of(expected.begin(), expected.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    EXPECT_NE(targets.find("\nUTF8_STRING\n"), std::string::npos) << targets;
    EXPECT_EQ(targets.find("\nSTRING\n") != std::string::npos, latin1) << targets;
    if (latin1) {
      EXPECT_EQ(Capture("xclip -o -selection clipboard -t STRING").value_or(""), expected);
    }
    reader.Lift();
  }
  EXPECT_EQ(receiver->ReadLine(1s), std::nullopt) << "nothing but the cards arrived";
  x.Screenshot(kScreenshots / (std::string("after-delivery-") + GetParam() + ".png"));
}

// The operator switches to a layout without a 'v' while the program runs: the program binds one
// for the paste, early enough for the receiver to know it by the time the Ctrl+V comes.
TEST_P(ReceiverDelivery, LayoutWithoutV_StillPastes) {
  StartReceiver(GetParam());
  StartProgram();
  ASSERT_TRUE(Capture("setxkbmap ru")) << "setxkbmap failed";
  int signals = 0;
  for (const char* cardFile : {"goods-receipt.card", "commas.card"}) {
    SCOPED_TRACE(cardFile);
    const sim::Card card = SampleCard(cardFile);
    reader.Lay(card);
    EXPECT_EQ(receiver->ReadLine(30s), CodePage936ToUtf8(CardTextOf(card)));
    WaitForCycleEnd(reader, ++signals);
    reader.Lift();
  }
}

INSTANTIATE_TEST_SUITE_P(Receivers, ReceiverDelivery, ::testing::Values("gtk", "tk", "qt"),
                         [](const ::testing::TestParamInfo<const char*>& receiverKind) {
                           return std::string(receiverKind.param);
                         });

TEST_F(DeliveryE2eTest, CardLiftedOrRefusedPartWay_NothingTypedProgramStaysShown) {
  StartReceiver("gtk");
  StartProgram();
  reader.SetFaults({.liftAfterFrames = 2 + 5 + 5 + 3});
  reader.Lay(SampleCard("goods-receipt.card"));
  WaitForCycleEnd(reader, 2);

  reader.SetFaults({.refusedSectorBlocks = {20}});
  reader.Lay(SampleCard("goods-receipt.card"));
  WaitForCycleEnd(reader, 2 + 3);

  reader.SetFaults({});
  reader.Lift();
  EXPECT_EQ(receiver->ReadLine(1500ms), std::nullopt);
  EXPECT_EQ(WindowState(), "Normal");
}

// Nothing but the program on the screen: once it is iconified no other application takes the
// focus, so the card cannot be typed anywhere. The reader must not hear it reported as
// delivered, and auto-swipe mode goes off, with the card left on the reader unhalted.
TEST_F(DeliveryE2eTest, NoApplicationInFront_NoKeysNoSignalNoCycleEndModeOff) {
  StartProgram();
  reader.Lay(SampleCard("goods-receipt.card"));
  const auto blockReads = [this] {
    const auto frames = reader.Frames();
    return std::count_if(frames.begin(), frames.end(),
                         [](const auto& frame) { return frame.Is(ReaderCommand::kBlockRead); });
  };
  ASSERT_TRUE(WaitFor([&] { return blockReads() == 30; }, 30s));
  // The program's line says that the mode is off: the delivery has ended, and no cycle follows.
  ASSERT_TRUE(WaitFor(
      [&] { return ProgramDiagnostics().find("auto-swipe mode off") != std::string::npos; }, 30s))
      << ProgramDiagnostics();
  EXPECT_NE(ProgramDiagnostics().find(kNoApplicationInFront), std::string::npos)
      << ProgramDiagnostics();
  EXPECT_EQ(reader.SignalCount(), 0);
  const auto frames = reader.Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_TRUE(frames.back().Is(ReaderCommand::kBlockRead)) << "nothing after the last block read";
  EXPECT_EQ(blockReads(), 30) << "auto-swipe mode is off: no further cycle";
}

// Two programs would poll the same reader and the loser would leave auto-swipe mode unseen: a
// second start brings the running program's window forward and ends.
TEST_F(DeliveryE2eTest, SecondStart_BringsTheRunningWindowForwardAndEnds) {
  StartProgram();
  ASSERT_TRUE(Capture("xdotool windowminimize " + WindowId(kProgramWindow)));
  ASSERT_TRUE(WaitFor([this] { return WindowState() == "Iconic"; }, 10s));
  const auto ProgramWindowCount = [] {
    const std::string tree = Capture("xwininfo -root -tree").value_or("");
    const std::string title = "\"" + std::string(kProgramWindow) + "\"";
    int count = 0;
    for (std::size_t at = tree.find(title); at != std::string::npos; at = tree.find(title, at + 1))
      ++count;
    return count;
  };
  const int windowsBefore = ProgramWindowCount();

  const testing::ProgramResult second = testing::RunProgram(dir.Path() / "cardwedge", {});
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_NE(second.err.find("already running"), std::string::npos) << second.err;
  EXPECT_TRUE(WaitFor([this] { return WindowState() == "Normal"; }, 10s));
  EXPECT_TRUE(program->Running());
  EXPECT_EQ(ProgramWindowCount(), windowsBefore) << "no window of a second program";

  // The first one still reads cards.
  StartReceiver("gtk");
  const sim::Card card = SampleCard("goods-receipt.card");
  reader.Lay(card);
  EXPECT_EQ(receiver->ReadLine(30s), CodePage936ToUtf8(CardTextOf(card)));
}

TEST_F(DeliveryE2eTest, StoredPortTextNoNumber_ModeOffNothingPolled) {
  std::ofstream(dir.Path() / "sserver.ini") << "[server]\r\nport=COM3\r\n";
  reader.Lay(SampleCard("goods-receipt.card"));
  StartProgram();
  std::this_thread::sleep_for(1500ms);  // three ticks' worth
  EXPECT_TRUE(reader.Frames().empty());
  x.Screenshot(kScreenshots / "main-window-mode-off.png", "300x170+20+445");
}

// Twice the scale (a HiDPI screen) doubles the designed places too: the windows are moved onto
// the 1024 x 768 screen, the main window whole; the help window, taller than the screen at that
// scale, from its top, its title bar and every text line in sight. At the normal scale both keep
// their places.
TEST_F(DeliveryE2eTest, WindowsOnTheScreenAtTwiceTheScale) {
  for (const char* scale : {"1", "2"}) {
    SCOPED_TRACE(scale);
    ::setenv("QT_SCALE_FACTOR", scale, 1);
    StartProgram();
    ::unsetenv("QT_SCALE_FACTOR");
    ASSERT_TRUE(WaitFor([] { return OuterPlace(kProgramWindow)[2] > 0; }, 10s));
    std::this_thread::sleep_for(500ms);  // the window manager's frame, and the fit that follows
    const auto main = OuterPlace(kProgramWindow);
    EXPECT_GE(main[0], 0);
    EXPECT_GE(main[1], 0);
    EXPECT_LE(main[0] + main[2], 1024);
    EXPECT_LE(main[1] + main[3], 768);
    if (std::string(scale) == "1") {
      // The client area at (35, 467) within openbox's frame: one pixel of border, the title bar.
      const std::string info = Capture("xwininfo -id " + WindowId(kProgramWindow)).value_or("");
      EXPECT_NE(info.find("Absolute upper-left X:  36"), std::string::npos) << info;
    }

    const int factor = std::stoi(scale);
    ClickMainWindow({kHelpButton.x * factor, kHelpButton.y * factor, kHelpButton.width * factor,
                     kHelpButton.height * factor});
    AwaitWindow(kHelpWindow);
    std::this_thread::sleep_for(500ms);
    const auto help = OuterPlace(kHelpWindow);
    EXPECT_GE(help[0], 0);
    EXPECT_GE(help[1], 0);
    EXPECT_LE(help[0] + help[2], 1024);
    if (factor == 1) {
      EXPECT_LE(help[1] + help[3], 768);
    }
    x.Screenshot(kScreenshots / ("windows-at-scale-" + std::string(scale) + ".png"));
    program.reset();
    ASSERT_TRUE(WaitFor([] { return WindowId(kProgramWindow).empty(); }, 10s));
  }
}

TEST_F(DeliveryE2eTest, HelpWindowOpen_CardStillDelivered) {
  StartReceiver("gtk");
  StartProgram();
  ClickMainWindow(kHelpButton);
  AwaitWindow(kHelpWindow);
  std::this_thread::sleep_for(300ms);
  x.Screenshot(kScreenshots / "help-window.png", "300x470+280+90");

  const sim::Card card = SampleCard("chinese.card");
  reader.Lay(card);
  EXPECT_EQ(receiver->ReadLine(30s), CodePage936ToUtf8(CardTextOf(card)));
  WaitForCycleEnd(reader, 1);
}

TEST_F(DeliveryE2eTest, DetectButton_ShowsFoundThenFailed) {
  std::ofstream(dir.Path() / "sserver.ini") << "[server]\r\nport=COM3\r\n";  // mode off
  for (int port : {1, 2, 4, 5, 6, 7, 8, 9, 10}) {
    std::filesystem::create_symlink(dir.Path() / "unplugged",
                                    dir.Path() / "dosdevices" / ("com" + std::to_string(port)));
  }
  StartProgram();
  reader.Lay(SampleCard("goods-receipt.card"));
  for (const char* outcome : {"found", "failed"}) {
    ClickMainWindow(kDetectButton);
    const std::string box = AwaitWindow(kMessageBox);
    std::this_thread::sleep_for(300ms);
    x.Screenshot(kScreenshots / (std::string("detection-") + outcome + ".png"));
    ASSERT_TRUE(Capture("xdotool windowactivate --sync " + box + " key Return"));
    ASSERT_TRUE(WaitFor([] { return WindowId(kMessageBox).empty(); }, 10s));
    reader.Lift();
  }
  // COM3 answered its first probe; without the card it got two.
  EXPECT_EQ(reader.Frames().size(), 1u + 2u);
}

}  // namespace
}  // namespace cardwedge
