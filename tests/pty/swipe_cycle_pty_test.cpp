#include <thread>

#include "frame_names.h"
#include "port_number.h"
#include "recording_desktop.h"
#include "simulated_port.h"
#include "swipe_cycle.h"

namespace cardwedge {
namespace {

using testing::CardTextOf;
using testing::DeliveredCardFrames;
using testing::FrameNames;
using testing::RecordingDesktop;
using testing::SampleCard;
using testing::SimulatedPortTest;

class SwipeCyclePtyTest : public SimulatedPortTest {
 protected:
  void Run(std::string portText = "3") {
    RunSwipeCycle({link, [portText] { return portText; }, desktop});
  }
  RecordingDesktop desktop;
};

// A whole card through the real terminal, byte for byte: replies holding bytes above 0x7F and
// 0xFF, and a serial number that needs markers on the way in. What each sample card and each
// reader fault make of a cycle, the unit tests show on the same reader model without a terminal.
TEST_F(SwipeCyclePtyTest, HighBytesCard_FiftyFourFramesInOrderTextByteExactOneSignal) {
  const sim::Card card = SampleCard("high-bytes.card");
  reader.Lay(card);
  Run();
  EXPECT_EQ(FrameNames(reader.Frames()), DeliveredCardFrames());
  EXPECT_EQ(desktop.clipboard, CardTextOf(card));
  EXPECT_EQ(desktop.minimised, 1);
  EXPECT_EQ(desktop.keys.size(), 6u);
  EXPECT_EQ(reader.SignalCount(), 1);
}

TEST_F(SwipeCyclePtyTest, NoCard_FiveFramesNoSignal) {
  Run();
  EXPECT_EQ(FrameNames(reader.Frames()),
            (std::vector<std::string>{"serial", "serial", "serial", "serial", "end"}));
  EXPECT_EQ(reader.SignalCount(), 0);
  EXPECT_FALSE(desktop.clipboard);
  EXPECT_EQ(desktop.minimised, 0);
}

TEST_F(SwipeCyclePtyTest, RepliesOneByteLongOrShort_CountAsNoCard) {
  reader.Lay(SampleCard("goods-receipt.card"));
  for (int skew : {1, -1}) {
    reader.SetFaults({.replySizeSkew = skew});
    Run();
    EXPECT_FALSE(desktop.clipboard);
    EXPECT_EQ(reader.SignalCount(), 0);
  }
  EXPECT_EQ(reader.Frames().size(), 10u);
}

TEST_F(SwipeCyclePtyTest, LateReply_CountsAsNoAnswer_AndIsGoneAtTheNextExchange) {
  reader.Lay(SampleCard("goods-receipt.card"));
  reader.SetFaults({.replyDelay = std::chrono::milliseconds(80)});
  EXPECT_EQ(ProbeCardSerial(link, 3, 0), "");

  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the reply lands on a closed port
  reader.SetFaults({});
  EXPECT_EQ(ProbeCardSerial(link, 3, 0), "1A2B3C4D");
}

TEST_F(SwipeCyclePtyTest, RepliesPacedAtLineSpeed_JudgedByWhetherTheyAreInWithinTheWait) {
  reader.Lay(SampleCard("goods-receipt.card"));
  // At 9600 baud the reply is in well within the wait; at 1200 baud its last bytes are still on
  // the wire when the wait ends.
  const struct {
    int baud;
    const char* serial;
  } cases[] = {{9600, "1A2B3C4D"}, {1200, ""}};
  for (const auto& c : cases) {
    reader.SetFaults({.replyDelay = std::chrono::milliseconds(5), .baud = c.baud});
    EXPECT_EQ(ProbeCardSerial(link, 3, 0), c.serial) << c.baud << " baud";
  }
}

// Early reply waits against replies that cross a 9600 baud line: the same frames and the same
// outcome as the fixed waits give, for a delivered card as for replies the fixed wait refuses.
// Replies of the wrong size come whole here, and late ones not at all: paced, a busy machine may
// hold the simulator back longer than the quiet gap just before a surplus byte, and a late reply
// lands in whichever exchange is open by then. The tests on virtual time pin those cases.
TEST_F(SwipeCyclePtyTest, EarlyReplies_SameFramesAndOutcomeAsFixedWaits) {
  const sim::Card card = SampleCard("goods-receipt.card");
  const struct {
    const char* name;
    sim::ReaderFaults faults;
  } cases[] = {
      {"whole replies", {.baud = 9600}},
      {"block 9 refused", {.unreadableBlocks = {9}, .baud = 9600}},
      {"one byte long", {.replySizeSkew = 1}},
      {"one byte short", {.replySizeSkew = -1}},
  };
  struct Outcome {
    std::vector<std::string> frames;
    std::optional<std::string> clipboard;
    int signals = 0;
  };
  const auto run = [&](ReplyWait replyWait) {
    const std::size_t framesBefore = reader.Frames().size();
    const int signalsBefore = reader.SignalCount();
    RecordingDesktop receiving;
    reader.Lay(card);  // a delivered card stays silent until laid again
    RunSwipeCycle({{serial, clock, replyWait}, [] { return std::string("3"); }, receiving});
    const std::vector<ReceivedFrame> frames = reader.Frames();
    return Outcome{FrameNames({frames.begin() + static_cast<long>(framesBefore), frames.end()}),
                   receiving.clipboard, reader.SignalCount() - signalsBefore};
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reader.SetFaults(c.faults);
    const Outcome fixed = run(ReplyWait::kFixed);
    const Outcome early = run(ReplyWait::kEarly);
    EXPECT_EQ(early.frames, fixed.frames);
    EXPECT_EQ(early.clipboard, fixed.clipboard);
    EXPECT_EQ(early.signals, fixed.signals);
  }
}

TEST_F(SwipeCyclePtyTest, PortTextNoNumber_RaisesBeforeAnyFrame) {
  reader.Lay(SampleCard("goods-receipt.card"));
  for (const char* text : {"COM3", "3 ", ""}) {
    EXPECT_THROW(Run(text), IntegerConversionError) << '"' << text << '"';
  }
  EXPECT_TRUE(reader.Frames().empty());
}

TEST_F(SwipeCyclePtyTest, PortThatCannotOpen_RaisesWithNoFrame) {
  reader.Lay(SampleCard("goods-receipt.card"));
  std::filesystem::create_symlink(dir.Path() / "unplugged", PortLink(4));
  EXPECT_THROW(Run("4"), SerialError);
  EXPECT_THROW(Run("260"), SerialError);  // also COM4

  SerialControlPosix otherProgram(dir.Path(), clock);
  otherProgram.SetCommPort(3);
  otherProgram.SetPortOpen(true);
  EXPECT_THROW(Run("3"), SerialError);
  EXPECT_TRUE(reader.Frames().empty());
}

}  // namespace
}  // namespace cardwedge
