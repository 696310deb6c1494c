// A card counts as delivered only once the application in front has fetched its text: a receiver
// that does not take the paste gets no Enter and the reader no signal; clipboard managers beside
// the receiver change nothing, or, where they take the clipboard over, leave a note.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "code_page_936.h"
#include "desktop.h"
#include "program_on_x.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;

using testing::CardTextOf;
using testing::ChildProcess;
using testing::ProgramOnX;
using testing::SampleCard;
using testing::WaitFor;
using testing::WaitForCycleEnd;

std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PasteTaken : public ProgramOnX {
 protected:
  // A terminal in front, in raw mode: every byte typed into it lands in `typed`, as it comes.
  void StartTerminalInFront() {
    receiver = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/xterm", "-T", "receiver xterm", "-geometry", "60x5+400+100", "-e", "/bin/sh",
        "-c", R"(stty raw -echo && echo ready >"$1" && exec cat >>"$1")", "sh", typed.string()});
    ASSERT_TRUE(WaitFor([&] { return FileText(typed) == "ready\n"; }, 30s)) << "no xterm";
    StartProgram();
    Activate("receiver xterm");
  }

  const std::filesystem::path typed = dir.Path() / "typed";
};

// A terminal pastes with Ctrl+Shift+V: to it a Ctrl+V is the byte ^V. An Enter after it would
// submit whatever stood on the line, and the reader would beep for a card that went nowhere.
TEST_F(PasteTaken, TerminalInFront_GetsNoEnter_NoSignalNoCycleEnd_ModeOffWithTheReason) {
  StartTerminalInFront();
  reader.Lay(SampleCard("goods-receipt.card"));
  ASSERT_TRUE(
      WaitFor([&] { return ProgramDiagnostics().find(kPasteNotTaken) != std::string::npos; }, 30s))
      << ProgramDiagnostics();
  // A key of the test's own after the program's: the X server keeps their order, so once the
  // terminal has it, an Enter of the program's would have come before it.
  ASSERT_TRUE(testing::Capture("xdotool key z"));
  ASSERT_TRUE(WaitFor([&] { return FileText(typed).ends_with("z"); }, 10s)) << FileText(typed);
  EXPECT_EQ(FileText(typed), "ready\n\x16z") << "the Ctrl+V, and no Enter";
  EXPECT_EQ(reader.SignalCount(), 0);
  const auto frames = reader.Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_TRUE(frames.back().Is(ReaderCommand::kBlockRead)) << "nothing after the last block read";
  EXPECT_NE(ProgramDiagnostics().find("auto-swipe mode off"), std::string::npos);
}

// xfce4-clipman reads every new clipboard text into its history, from a connection of its own,
// often after the Ctrl+V: its fetch is not the receiver's.
TEST_F(PasteTaken, ClipboardManagerReadingEachText_CardsArriveAsWithoutIt) {
  const std::filesystem::path home = dir.Path() / "home";
  std::filesystem::create_directories(home);
  // With a session bus of its own: xfce4-clipman 1.6.6 (Debian 13) keeps nothing without its
  // settings' service, which the bus starts.
  ChildProcess manager({"/usr/bin/env", "HOME=" + home.string(), "/usr/bin/dbus-run-session", "--",
                        "/usr/bin/xfce4-clipman"},
                       (dir.Path() / "xfce4-clipman.log").string());
  StartReceiver("gtk");
  StartProgram();
  int signals = 0;
  for (const char* cardFile : {"goods-receipt.card", "commas.card", "goods-receipt.card"}) {
    SCOPED_TRACE(cardFile);
    const sim::Card card = SampleCard(cardFile);
    reader.Lay(card);
    EXPECT_EQ(receiver->ReadLine(30s), CodePage936ToUtf8(CardTextOf(card))) << ProgramDiagnostics();
    WaitForCycleEnd(reader, ++signals);
    reader.Lift();
  }
  EXPECT_EQ(receiver->ReadLine(1s), std::nullopt) << "nothing but the cards arrived";
  const std::string history = FileText(home / ".cache/xfce4/clipman/textsrc");
  EXPECT_NE(history.find(CardTextOf(SampleCard("commas.card"))), std::string::npos)
      << "xfce4-clipman did not keep the cards: it was no clipboard manager to the program";
}

// A manager that takes each new text over serves the receiver in the program's place, and
// nothing tells whether the receiver fetched it: the card goes on as the focus says, as it did
// before the program could tell at all, and a line says so. (A receiver that fetches the text
// before the manager has taken it over is seen as usual.)
TEST_F(PasteTaken, ClipboardTakenOver_CannotTell_GoesOnWithANote) {
  ChildProcess taker(
      {"/usr/bin/python3", std::string(CARDWEDGE_RECEIVERS) + "/clipboard_taker.py"});
  ASSERT_EQ(taker.ReadLine(30s), "ready");
  StartTerminalInFront();
  const sim::Card card = SampleCard("goods-receipt.card");
  reader.Lay(card);
  WaitForCycleEnd(reader, 1);
  EXPECT_EQ(taker.ReadLine(1s), "took " + CodePage936ToUtf8(CardTextOf(card)));
  EXPECT_EQ(FileText(typed), "ready\n\x16\r");
  EXPECT_NE(ProgramDiagnostics().find("took the clipboard over"), std::string::npos)
      << ProgramDiagnostics();
  EXPECT_EQ(ProgramDiagnostics().find("auto-swipe mode off"), std::string::npos);
}

}  // namespace
}  // namespace cardwedge
