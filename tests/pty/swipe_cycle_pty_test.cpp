#include <thread>

#include "port_number.h"
#include "recording_desktop.h"
#include "simulated_port.h"
#include "swipe_cycle.h"

namespace cardwedge {
namespace {

using testing::CardTextOf;
using testing::RecordingDesktop;
using testing::SampleCard;
using testing::SimulatedPortTest;

// "serial", "access 8", "read 9", "signal", "end": what the reader received, in order.
std::vector<std::string> FrameNames(const std::vector<sim::ReceivedFrame>& frames) {
  std::vector<std::string> names;
  for (const sim::ReceivedFrame& frame : frames) {
    EXPECT_TRUE(frame.valid) << sim::HexBytes(frame.raw);
    switch (static_cast<ReaderCommand>(frame.command)) {
      case ReaderCommand::kCardSerial:
        names.push_back("serial");
        break;
      case ReaderCommand::kSectorAccess:
        names.push_back("access " + std::to_string(frame.parameters.at(1)));
        break;
      case ReaderCommand::kBlockRead:
        names.push_back("read " + std::to_string(frame.parameters.at(0)));
        break;
      case ReaderCommand::kSignal:
        names.push_back("signal");
        break;
      case ReaderCommand::kCycleEnd:
        names.push_back("end");
        break;
    }
  }
  return names;
}

std::vector<std::string> DeliveredCardFrames() {
  std::vector<std::string> names = {"serial", "access 0"};
  for (int sector = 2; sector <= 11; ++sector) {
    names.insert(names.end(), {"serial", "access " + std::to_string(4 * sector)});
    for (int block = 4 * sector; block < 4 * sector + 3; ++block) {
      names.push_back("read " + std::to_string(block));
    }
  }
  names.insert(names.end(), {"signal", "end"});
  return names;
}

class SwipeCyclePtyTest : public SimulatedPortTest {
 protected:
  void Run(std::string portText = "3") {
    RunSwipeCycle({link, [portText] { return portText; }, desktop});
  }
  RecordingDesktop desktop;
};

class SampleCardDelivery : public SwipeCyclePtyTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(SampleCardDelivery, FiftyFourFramesInOrderTextByteExactOneSignal) {
  const sim::Card card = SampleCard(GetParam());
  reader.Lay(card);
  Run();
  EXPECT_EQ(FrameNames(reader.Frames()), DeliveredCardFrames());
  EXPECT_EQ(reader.Frames().size(), static_cast<std::size_t>(kFramesOfDeliveredCard));
  EXPECT_EQ(desktop.clipboard, CardTextOf(card));
  EXPECT_EQ(desktop.minimised, 1);
  EXPECT_EQ(desktop.keys.size(), 6u);
  EXPECT_EQ(reader.SignalCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(SampleCards, SampleCardDelivery,
                         ::testing::Values("goods-receipt.card", "chinese.card", "commas.card",
                                           "full-blocks.card", "high-bytes.card"),
                         [](const ::testing::TestParamInfo<const char*>& card) {
                           std::string name = card.param;
                           name = name.substr(0, name.find('.'));
                           std::erase(name, '-');
                           return name;
                         });

TEST_F(SwipeCyclePtyTest, ChineseCard_DeliveredAsItsCodePage936Bytes) {
  reader.Lay(SampleCard("chinese.card"));
  Run();
  EXPECT_EQ(desktop.clipboard,
            "\xB2\xD6\xBF\xE2\xCA\xD5\xBB\xF5,\xC2\xDD\xCB\xBF M6,,"
            "\xCA\xFD\xC1\xBF\xA3\xBA"
            "100,ok" +
                std::string(25, ','));
}

TEST_F(SwipeCyclePtyTest, NoCard_FiveFramesNoSignal) {
  Run();
  EXPECT_EQ(FrameNames(reader.Frames()),
            (std::vector<std::string>{"serial", "serial", "serial", "serial", "end"}));
  EXPECT_EQ(reader.SignalCount(), 0);
  EXPECT_FALSE(desktop.clipboard);
  EXPECT_EQ(desktop.minimised, 0);
}

TEST_F(SwipeCyclePtyTest, SectorFiveRefused_ThreeSignalsNothingDelivered) {
  reader.Lay(SampleCard("goods-receipt.card"));
  reader.SetFaults({.refusedSectorBlocks = {20}});
  Run();
  const std::vector<std::string> frames = FrameNames(reader.Frames());
  EXPECT_EQ(std::count(frames.begin(), frames.end(), "access 20"), 4);
  EXPECT_EQ(std::count_if(frames.begin(), frames.end(),
                          [](const std::string& f) { return f.starts_with("read"); }),
            9);
  EXPECT_EQ(std::vector<std::string>(frames.end() - 4, frames.end()),
            (std::vector<std::string>{"signal", "signal", "signal", "end"}));
  EXPECT_FALSE(desktop.clipboard);
}

TEST_F(SwipeCyclePtyTest, CardLiftedMidRead_TwoSignalsNothingDelivered) {
  reader.Lay(SampleCard("goods-receipt.card"));
  // Lifted after sector 3 and the first block of sector 4: its other reads fail, then sector 5
  // finds no card.
  reader.SetFaults({.liftAfterFrames = 2 + 5 + 5 + 3});
  Run();
  const std::vector<std::string> frames = FrameNames(reader.Frames());
  EXPECT_EQ(std::vector<std::string>(frames.end() - 7, frames.end()),
            (std::vector<std::string>{"serial", "serial", "serial", "serial", "signal", "signal",
                                      "end"}));
  EXPECT_EQ(reader.SignalCount(), 2);
  EXPECT_FALSE(desktop.clipboard);
  EXPECT_TRUE(desktop.keys.empty());
}

TEST_F(SwipeCyclePtyTest, BlockNineUnreadable_DeliveredWithErrorInItsField) {
  const sim::Card card = SampleCard("goods-receipt.card");
  reader.Lay(card);
  reader.SetFaults({.unreadableBlocks = {9}});
  Run();
  ASSERT_TRUE(desktop.clipboard);
  EXPECT_TRUE(desktop.clipboard->starts_with("GR-2026-004711,*Error*,PALLET 3 OF 12,"))
      << *desktop.clipboard;
  EXPECT_EQ(reader.SignalCount(), 1);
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
    const std::vector<sim::ReceivedFrame> frames = reader.Frames();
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

  SerialControlPosix otherProgram(dir.Path());
  otherProgram.SetCommPort(3);
  otherProgram.SetPortOpen(true);
  EXPECT_THROW(Run("3"), SerialError);
  EXPECT_TRUE(reader.Frames().empty());
}

}  // namespace
}  // namespace cardwedge
