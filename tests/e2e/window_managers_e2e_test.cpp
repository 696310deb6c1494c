// Delivery under the window managers of the desktops people run: openbox, mutter (GNOME on
// Xorg) and muffin (Cinnamon), each with the receiver or the program's own window in front
// when the card comes (as right after the operator pressed the start button).
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "code_page_936.h"
#include "program_on_x.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;

using testing::CardTextOf;
using testing::kProgramWindow;
using testing::ProgramOnX;
using testing::SampleCard;
using testing::WaitForCycleEnd;
using WindowManager = testing::XSession::WindowManager;

enum class InFront { kReceiver, kProgram };

const char* NameOf(InFront inFront) {
  return inFront == InFront::kProgram ? "ProgramInFront" : "ReceiverInFront";
}

void PrintTo(InFront inFront, std::ostream* out) {
  *out << NameOf(inFront);
}

class WindowManagerDelivery
    : public ProgramOnX,
      public ::testing::WithParamInterface<std::tuple<WindowManager, InFront>> {
 protected:
  WindowManagerDelivery() : ProgramOnX(std::get<WindowManager>(GetParam())) {}
};

TEST_P(WindowManagerDelivery, CardsArriveWholeThenEnter_ProgramIconifiedOneSignalEach) {
  StartReceiver("gtk");
  StartProgram();
  Activate(std::get<InFront>(GetParam()) == InFront::kProgram ? kProgramWindow : "receiver gtk");

  int signals = 0;
  // The second card finds the program iconified already.
  for (const char* cardFile : {"chinese.card", "goods-receipt.card"}) {
    SCOPED_TRACE(cardFile);
    const sim::Card card = SampleCard(cardFile);
    reader.Lay(card);
    EXPECT_EQ(receiver->ReadLine(30s), CodePage936ToUtf8(CardTextOf(card)))
        << ProgramDiagnostics() << x.WindowManagerReport();
    WaitForCycleEnd(reader, ++signals);
    EXPECT_EQ(WindowState(), "Iconic");
    reader.Lift();
  }
  EXPECT_EQ(receiver->ReadLine(1s), std::nullopt) << "nothing but the cards arrived";
}

INSTANTIATE_TEST_SUITE_P(
    Desks, WindowManagerDelivery,
    ::testing::Combine(::testing::Values(WindowManager::kOpenbox, WindowManager::kMutter,
                                         WindowManager::kMuffin),
                       ::testing::Values(InFront::kReceiver, InFront::kProgram)),
    [](const auto& desk) {
      return std::string(testing::XSession::NameOf(std::get<WindowManager>(desk.param))) + "_" +
             NameOf(std::get<InFront>(desk.param));
    });

// muffin, like mutter, keeps a copy of every new clipboard text, and fetches it in its own time:
// once in a while after the Ctrl+V. Its fetch is no paste, and an Enter sent on it would reach
// the entry before the text. Every card, whole, then its Enter: one line each, none empty.
class MuffinDelivery : public ProgramOnX {
 protected:
  MuffinDelivery() : ProgramOnX(WindowManager::kMuffin) {}
};

TEST_F(MuffinDelivery, ManyCards_EachTextBeforeItsEnter) {
  StartReceiver("gtk");
  StartProgram();
  const sim::Card card = SampleCard("goods-receipt.card");
  const std::string expected = CodePage936ToUtf8(CardTextOf(card));
  constexpr int kCards = 8;
  for (int signals = 1; signals <= kCards; ++signals) {
    SCOPED_TRACE("card " + std::to_string(signals));
    reader.Lay(card);
    ASSERT_EQ(receiver->ReadLine(30s), expected) << ProgramDiagnostics();
    WaitForCycleEnd(reader, signals);
    reader.Lift();
  }
  EXPECT_EQ(receiver->ReadLine(1s), std::nullopt) << "nothing but the cards arrived";
}

}  // namespace
}  // namespace cardwedge
