#include "swipe_cycle.h"

#include <gtest/gtest.h>

#include "frame_names.h"
#include "in_memory_reader.h"
#include "port_number.h"
#include "recording_desktop.h"
#include "sample_cards.h"
#include "virtual_clock.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::CardTextOf;
using testing::DeliveredCardFrames;
using testing::EventLog;
using testing::FrameNames;
using testing::InMemoryReader;
using testing::RecordingDesktop;
using testing::RecordingSerialControl;
using testing::SampleCard;
using testing::VirtualClock;

sim::Card CardWithFieldsNamedByBlock() {
  sim::Card card;
  card.serial = {0x12, 0x34, 0x56, 0x78};
  for (int block = 0; block < sim::kBlocksPerCard; ++block) {
    const std::string text = "B" + std::to_string(block);
    std::copy(text.begin(), text.end(), card.blocks[static_cast<std::size_t>(block)].begin());
  }
  return card;
}

std::string FieldsNamedByBlock() {
  std::string text;
  for (int sector = 2; sector <= 11; ++sector) {
    for (int block = 4 * sector; block < 4 * sector + 3; ++block) {
      text += (text.empty() ? "B" : ",B") + std::to_string(block);
    }
  }
  return text;
}

// The swipe cycle on the simulated reader's behaviour in memory, on virtual time.
class SwipeCycleTest : public ::testing::Test {
 protected:
  void Run() {
    RunSwipeCycle({{serial, clock},
                   [this] {
                     ++portTextReads;
                     return portText;
                   },
                   desktop});
  }
  int Frames(ReaderCommand command) const {
    return static_cast<int>(std::count_if(
        serial.frames.begin(), serial.frames.end(),
        [command](const Bytes& f) { return f[3] == static_cast<std::uint8_t>(command); }));
  }

  EventLog log;
  VirtualClock clock{log};
  InMemoryReader reader;
  RecordingSerialControl serial{log, reader.AsReader()};
  RecordingDesktop desktop{&log};
  std::string portText = "3";
  int portTextReads = 0;
};

TEST_F(SwipeCycleTest,
       DeliveredCard_ClipboardMinimiseWaitCtrlVWaitEnterThenOneSignalPauseAndCycleEnd) {
  reader.model.Lay(CardWithFieldsNamedByBlock());
  Run();

  EXPECT_EQ(desktop.clipboard, FieldsNamedByBlock());
  EXPECT_EQ(desktop.minimised, 1);
  EXPECT_EQ(desktop.keys, (std::vector<KeyEvent>{{kVirtualKeyControl, false},
                                                 {kVirtualKeyV, false},
                                                 {kVirtualKeyV, true},
                                                 {kVirtualKeyControl, true},
                                                 {kVirtualKeyReturn, false},
                                                 {kVirtualKeyReturn, true}}));
  EXPECT_EQ(serial.frames.size(), 54u);
  EXPECT_EQ(reader.model.SignalCount(), 1);
  EXPECT_EQ(portTextReads, 11);
  // Nothing but the fixed waits: the cycle's floor exactly.
  EXPECT_EQ(clock.elapsed, 2805ms);

  // Delivery comes after the last block read, each wait before the keys it guards; then signal,
  // 100 ms, cycle end.
  const auto clipboard = std::find(log.begin(), log.end(), "clipboard");
  ASSERT_NE(clipboard, log.end());
  EXPECT_EQ(std::vector<std::string>(clipboard, log.end()),
            (std::vector<std::string>{"clipboard", "minimise", "wait for front", "key", "key",
                                      "key", "key", "wait for paste", "key", "key", "PortOpen 1",
                                      "write", "PortOpen 0", "sleep 100", "PortOpen 1", "write",
                                      "sleep 50", "InBufferCount? 6", "PortOpen 0"}));
}

// A card left on the reader: it is read once because the reader halts it at the cycle end that
// follows its one signal, and it stays silent until lifted. A reader (or card) that ignores the
// cycle end keeps answering: the card is typed again at every cycle, a whole cycle apart (2.8 s of
// fixed waits, and the timer's tick between cycles), never twice in one.
TEST_F(SwipeCycleTest, CardLeftOnTheReader_ReadOnceWhereHalted_OncePerCycleWhereItKeepsAnswering) {
  const struct {
    const char* reader;
    bool ignoresCycleEnd;
    int deliveries;
  } cases[] = {{"halts the card", false, 1}, {"keeps answering", true, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reader);
    InMemoryReader answering;
    RecordingSerialControl line{log, answering.AsReader()};
    RecordingDesktop typing;
    answering.model.Lay(CardWithFieldsNamedByBlock());
    answering.model.SetFaults({.ignoresCycleEnd = c.ignoresCycleEnd});
    for (int cycle = 1; cycle <= 3; ++cycle) {
      const auto start = clock.elapsed;
      const std::size_t keysBefore = typing.keys.size();
      RunSwipeCycle({{line, clock}, [] { return std::string("3"); }, typing});
      const bool delivered = typing.keys.size() > keysBefore;
      EXPECT_EQ(delivered, cycle <= c.deliveries) << "cycle " << cycle;
      if (delivered) {
        EXPECT_EQ(typing.keys.size() - keysBefore, 6u) << "one Ctrl+V and one Enter per cycle";
        EXPECT_EQ(clock.elapsed - start, 2805ms) << "a whole cycle for each card";
      }
    }
    EXPECT_EQ(answering.model.SignalCount(), c.deliveries);
  }
}

TEST_F(SwipeCycleTest, NoCard_FiveFramesNoSignalNothingTouched) {
  Run();
  EXPECT_EQ(serial.frames.size(), 5u);
  EXPECT_EQ(Frames(ReaderCommand::kCycleEnd), 1);
  EXPECT_EQ(reader.model.SignalCount(), 0);
  EXPECT_FALSE(desktop.clipboard);
  EXPECT_EQ(desktop.minimised, 0);
  EXPECT_TRUE(desktop.keys.empty());
  EXPECT_EQ(clock.elapsed, 250ms);
}

TEST_F(SwipeCycleTest, PresenceSectorRefused_TreatedAsNoCard) {
  reader.model.Lay(CardWithFieldsNamedByBlock());
  reader.model.SetFaults({.refusedSectorBlocks = {0}});
  Run();
  EXPECT_EQ(reader.model.SignalCount(), 0);
  EXPECT_EQ(Frames(ReaderCommand::kBlockRead), 0);
  EXPECT_FALSE(desktop.clipboard);
}

TEST_F(SwipeCycleTest, Sector11BlocksRefusedAfterAccess_DeliveredWithErrorFields) {
  reader.model.Lay(CardWithFieldsNamedByBlock());
  // Frames up to sector 11's access: presence 2, sectors 2 to 10 each 2 + 3, sector 11 access 2.
  reader.model.SetFaults({.liftAfterFrames = 2 + 9 * 5 + 2});
  Run();
  std::string expected = FieldsNamedByBlock();
  expected.resize(expected.rfind(",B44"));
  EXPECT_EQ(desktop.clipboard, expected + ",*Error*,*Error*,*Error*");
  EXPECT_EQ(reader.model.SignalCount(), 1);
}

TEST_F(SwipeCycleTest, EmptyBlocksAndCommaBytes_DeliveredUnchanged) {
  sim::Card blank;
  reader.model.Lay(blank);
  Run();
  EXPECT_EQ(desktop.clipboard, std::string(29, ','));

  sim::Card commas;
  commas.serial = {9, 9, 9, 9};
  commas.blocks[8] = {'a', ',', 'b'};
  commas.blocks[46] = {',', ','};
  reader.model.Lay(commas);
  Run();
  // Field 1 is "a,b", fields 2 to 29 are empty, field 30 is ",,".
  EXPECT_EQ(desktop.clipboard, "a,b" + std::string(29, ',') + ",,");
}

// Each sample card of sim/cards through the whole cycle: the reader's frames in order, the text
// byte for byte, one signal.
class SampleCardCycle : public SwipeCycleTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SampleCardCycle, FiftyFourFramesInOrderTextByteExactOneSignal) {
  const sim::Card card = SampleCard(GetParam());
  reader.model.Lay(card);
  Run();
  EXPECT_EQ(FrameNames(reader.frames), DeliveredCardFrames());
  EXPECT_EQ(reader.frames.size(), static_cast<std::size_t>(kFramesOfDeliveredCard));
  EXPECT_EQ(desktop.clipboard, CardTextOf(card));
  EXPECT_EQ(desktop.minimised, 1);
  EXPECT_EQ(desktop.keys.size(), kPasteKeys.size() + kEnterKeys.size());
  EXPECT_EQ(reader.model.SignalCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(SampleCards, SampleCardCycle,
                         ::testing::Values("goods-receipt.card", "chinese.card", "commas.card",
                                           "full-blocks.card", "high-bytes.card"),
                         [](const ::testing::TestParamInfo<const char*>& card) {
                           std::string name = card.param;
                           name = name.substr(0, name.find('.'));
                           std::erase(name, '-');
                           return name;
                         });

// The card text is the card's bytes as they are, in the system's code page 936 for Chinese.
TEST_F(SwipeCycleTest, ChineseCard_DeliveredAsItsCodePage936Bytes) {
  reader.model.Lay(SampleCard("chinese.card"));
  Run();
  EXPECT_EQ(desktop.clipboard,
            "\xB2\xD6\xBF\xE2\xCA\xD5\xBB\xF5,\xC2\xDD\xCB\xBF M6,,"
            "\xCA\xFD\xC1\xBF\xA3\xBA"
            "100,ok" +
                std::string(25, ','));
}

TEST_F(SwipeCycleTest, SectorFiveRefused_ThreeSignalsNothingDelivered) {
  reader.model.Lay(SampleCard("goods-receipt.card"));
  reader.model.SetFaults({.refusedSectorBlocks = {20}});
  Run();
  const std::vector<std::string> frames = FrameNames(reader.frames);
  EXPECT_EQ(std::count(frames.begin(), frames.end(), "access 20"), 4);
  EXPECT_EQ(std::count_if(frames.begin(), frames.end(),
                          [](const std::string& f) { return f.starts_with("read"); }),
            9);
  EXPECT_EQ(std::vector<std::string>(frames.end() - 4, frames.end()),
            (std::vector<std::string>{"signal", "signal", "signal", "end"}));
  EXPECT_FALSE(desktop.clipboard);
  EXPECT_TRUE(desktop.keys.empty());
}

TEST_F(SwipeCycleTest, CardLiftedMidRead_TwoSignalsNothingDelivered) {
  reader.model.Lay(SampleCard("goods-receipt.card"));
  // Lifted after sector 3 and the first block of sector 4: its other reads fail, then sector 5
  // finds no card.
  reader.model.SetFaults({.liftAfterFrames = 2 + 5 + 5 + 3});
  Run();
  const std::vector<std::string> frames = FrameNames(reader.frames);
  EXPECT_EQ(std::vector<std::string>(frames.end() - 7, frames.end()),
            (std::vector<std::string>{"serial", "serial", "serial", "serial", "signal", "signal",
                                      "end"}));
  EXPECT_EQ(reader.model.SignalCount(), 2);
  EXPECT_FALSE(desktop.clipboard);
  EXPECT_TRUE(desktop.keys.empty());
}

TEST_F(SwipeCycleTest, BlockNineUnreadable_DeliveredWithErrorInItsField) {
  reader.model.Lay(SampleCard("goods-receipt.card"));
  reader.model.SetFaults({.unreadableBlocks = {9}});
  Run();
  ASSERT_TRUE(desktop.clipboard);
  EXPECT_TRUE(desktop.clipboard->starts_with("GR-2026-004711,*Error*,PALLET 3 OF 12,"))
      << *desktop.clipboard;
  EXPECT_EQ(reader.model.SignalCount(), 1);
}

TEST_F(SwipeCycleTest, ClipboardHeldElsewhere_RaisesAfterThirtyBlocksWithNothingAfter) {
  reader.model.Lay(CardWithFieldsNamedByBlock());
  desktop.clipboardHeldElsewhere = true;
  EXPECT_THROW(Run(), DesktopError);
  EXPECT_EQ(Frames(ReaderCommand::kBlockRead), 30);
  EXPECT_EQ(Frames(ReaderCommand::kSignal), 0);
  EXPECT_EQ(Frames(ReaderCommand::kCycleEnd), 0);
  EXPECT_EQ(desktop.minimised, 0);
  EXPECT_TRUE(desktop.keys.empty());
}

// A card typed into nothing is not delivered: the reader hears no signal and no cycle end, so
// the card stays unhalted on it, and the error reaches the tick handler.
TEST_F(SwipeCycleTest, NoApplicationInFrontAfterMinimising_RaisesBeforeAnyKeyWithNothingAfter) {
  reader.model.Lay(CardWithFieldsNamedByBlock());
  desktop.nothingInFront = true;
  EXPECT_THROW(Run(), DesktopError);
  EXPECT_EQ(desktop.clipboard, FieldsNamedByBlock());
  EXPECT_EQ(desktop.minimised, 1);
  EXPECT_TRUE(desktop.keys.empty());
  EXPECT_EQ(Frames(ReaderCommand::kSignal), 0);
  EXPECT_EQ(Frames(ReaderCommand::kCycleEnd), 0);
}

TEST_F(SwipeCycleTest, PortText_ConvertedBeforeEverySectorAccess) {
  struct PortCase {
    const char* text;
    int commPort;  // 0: the conversion raises before any request
  };
  const PortCase cases[] = {{"3", 3},  {"  5", 5}, {"260", 4},  {"$0B", 11},
                            {"3 ", 0}, {"", 0},    {"COM3", 0}, {"-", 0}};
  for (const PortCase& c : cases) {
    SCOPED_TRACE(c.text);
    log.clear();
    serial.frames.clear();
    portText = c.text;
    if (c.commPort == 0) {
      EXPECT_THROW(Run(), IntegerConversionError);
      EXPECT_TRUE(log.empty());
    } else {
      Run();
      EXPECT_EQ(log.front(), "CommPort " + std::to_string(c.commPort));
    }
  }
}

TEST_F(SwipeCycleTest, PortTextChangedMidCycle_NextSectorAccessUsesIt) {
  reader.model.Lay(CardWithFieldsNamedByBlock());
  RunSwipeCycle({{serial, clock}, [this] { return ++portTextReads > 5 ? "4" : "3"; }, desktop});
  const auto commPorts = [this](const std::string& entry) {
    return std::count(log.begin(), log.end(), entry);
  };
  // Each sector access configures its port once (the card answers the first serial request).
  EXPECT_EQ(commPorts("CommPort 3"), 5);
  EXPECT_EQ(commPorts("CommPort 4"), 6);
}

}  // namespace
}  // namespace cardwedge
