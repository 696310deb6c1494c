/*
 * Pins the request framing from both sides: a table of exact byte sequences is compared with what
 * BuildRequestFrame writes, then fed byte by byte to FrameParser, which must recover the command
 * and parameters. A sweep over parameter values then checks the two against each other without a
 * table, and the last test feeds the parser a bad frame followed by a good one.
 */
#include "request_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "request_frame_parser.h"

namespace cardwedge {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The parameters are the plain values without markers; the expected bytes are the whole frame,
// from the leading 3C to the closing 0D.
struct FrameCase {
  const char* name;
  ReaderCommand command;
  Bytes parameters;
  Bytes expected;
};

// The length byte counts the parameters plus two, and the check is the XOR of all bytes before it,
// markers left out of both. For the card serial, 3C^04^01^70^00^00 = 49. A check of 80 or more
// gets the marker 81 in front, and so do the last four parameters of a sector access; other
// parameters go out bare. With 9C in the serial the length stays 08 and the check is B7, sent as
// 81 B7.
const FrameCase kFrames[] = {
    {"card serial",
     ReaderCommand::kCardSerial,
     {0x00, 0x00},
     {0x3C, 0x04, 0x01, 0x70, 0x00, 0x00, 0x49, 0x0D}},
    {"card serial, parameter unmarked, check marked",
     ReaderCommand::kCardSerial,
     {0x80, 0x00},
     {0x3C, 0x04, 0x01, 0x70, 0x80, 0x00, 0x81, 0xC9, 0x0D}},
    {"sector access, serial byte 3C unaltered",
     ReaderCommand::kSectorAccess,
     {0x00, 0x08, 0x1A, 0x2B, 0x3C, 0x4D},
     {0x3C, 0x08, 0x01, 0x6A, 0x00, 0x08, 0x1A, 0x2B, 0x3C, 0x4D, 0x17, 0x0D}},
    {"sector access, markers before 9C and check B7",
     ReaderCommand::kSectorAccess,
     {0x00, 0x08, 0x1A, 0x2B, 0x9C, 0x4D},
     {0x3C, 0x08, 0x01, 0x6A, 0x00, 0x08, 0x1A, 0x2B, 0x81, 0x9C, 0x4D, 0x81, 0xB7, 0x0D}},
    {"sector access, block 12, serial 0A FF 00 9C",
     ReaderCommand::kSectorAccess,
     {0x00, 0x0C, 0x0A, 0xFF, 0x00, 0x9C},
     {0x3C, 0x08, 0x01, 0x6A, 0x00, 0x0C, 0x0A, 0x81, 0xFF, 0x00, 0x81, 0x9C, 0x3A, 0x0D}},
    {"sector access, every serial byte marked, a marker-valued one too",
     ReaderCommand::kSectorAccess,
     {0x00, 0x2C, 0x80, 0x81, 0xFE, 0xFF},
     {0x3C, 0x08, 0x01, 0x6A, 0x00, 0x2C, 0x81, 0x80, 0x81, 0x81, 0x81, 0xFE, 0x81, 0xFF, 0x73,
      0x0D}},
    {"sector access, block above 7F unmarked",
     ReaderCommand::kSectorAccess,
     {0x00, 0x80, 0x00, 0x00, 0x00, 0x00},
     {0x3C, 0x08, 0x01, 0x6A, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x81, 0xDF, 0x0D}},
    {"block read 8",
     ReaderCommand::kBlockRead,
     {0x08, 0x00},
     {0x3C, 0x04, 0x01, 0x66, 0x08, 0x00, 0x57, 0x0D}},
    {"block read 44",
     ReaderCommand::kBlockRead,
     {0x2C, 0x00},
     {0x3C, 0x04, 0x01, 0x66, 0x2C, 0x00, 0x73, 0x0D}},
    {"block read 80: marker before the check only",
     ReaderCommand::kBlockRead,
     {0x80, 0x00},
     {0x3C, 0x04, 0x01, 0x66, 0x80, 0x00, 0x81, 0xDF, 0x0D}},
    {"block read 0D: a terminator-valued parameter is unaltered",
     ReaderCommand::kBlockRead,
     {0x0D, 0x00},
     {0x3C, 0x04, 0x01, 0x66, 0x0D, 0x00, 0x52, 0x0D}},
    {"signal", ReaderCommand::kSignal, {0x55}, {0x3C, 0x03, 0x01, 0x6B, 0x55, 0x00, 0x0D}},
    {"cycle end",
     ReaderCommand::kCycleEnd,
     {0x00, 0x00},
     {0x3C, 0x04, 0x01, 0x68, 0x00, 0x00, 0x51, 0x0D}},
};

TEST(BuildRequestFrame, WritesTheExactBytes) {
  for (const FrameCase& c : kFrames) {
    EXPECT_EQ(BuildRequestFrame(c.command, c.parameters), c.expected) << c.name;
  }
}

// The simulated reader reads frames with the parser; both must agree on every case, or the
// end-to-end tests would prove nothing about the framing.
TEST(RequestFrameGrammar, EveryFrameParsedBack) {
  for (const FrameCase& c : kFrames) {
    FrameParser parser;
    std::optional<ReceivedFrame> frame;
    for (std::uint8_t byte : c.expected) {
      // The frame may complete only on its last byte. A parser that stopped at the first 0D would
      // fail here on the block read 0D case, whose parameter has that value.
      ASSERT_FALSE(frame) << c.name << ": frame ended early";
      frame = parser.Feed(byte);
    }
    ASSERT_TRUE(frame) << c.name;
    EXPECT_TRUE(frame->valid) << c.name;
    EXPECT_EQ(frame->command, static_cast<std::uint8_t>(c.command)) << c.name;
    EXPECT_EQ(frame->parameters, c.parameters) << c.name;
  }
}

// Every byte value at every parameter place of every command: a frame built and parsed back is
// the same request, whatever markers the value and the check byte called for.
TEST(RequestFrameGrammar, BuiltThenParsed_IsTheSameRequest) {
  for (const ReaderCommand command :
       {ReaderCommand::kCardSerial, ReaderCommand::kSectorAccess, ReaderCommand::kBlockRead,
        ReaderCommand::kSignal, ReaderCommand::kCycleEnd}) {
    const std::size_t count = RuleFor(command).parameterCount;
    for (std::size_t place = 0; place < count; ++place) {
      for (int value = 0; value <= 0xFF; ++value) {
        // The filler 5A lies below 80, so among the parameters only the value under trial can need
        // a marker. As the other bytes stay fixed, the XOR check runs through all 256 values too,
        // including 0D, 3C and 81.
        Bytes parameters(count, 0x5A);
        parameters[place] = static_cast<std::uint8_t>(value);
        FrameParser parser;
        std::optional<ReceivedFrame> frame;
        for (std::uint8_t byte : BuildRequestFrame(command, parameters)) {
          ASSERT_FALSE(frame) << "frame ended early";
          frame = parser.Feed(byte);
        }
        // Fatal, because the lines below dereference the frame.
        ASSERT_TRUE(frame && frame->valid) << "command " << int(command) << ", value " << value;
        EXPECT_TRUE(frame->Is(command));
        EXPECT_EQ(frame->parameters, parameters) << "value " << value << " at " << place;
      }
    }
  }
}

TEST(FrameParser, RejectsAWrongCheckAndResynchronises) {
  FrameParser parser;
  // The XOR of the bytes before the check is 57, so 58 is off by one while length and terminator
  // are right. The parser still hands over a frame, marked invalid, instead of staying silent.
  const Bytes corrupted = {0x3C, 0x04, 0x01, 0x66, 0x08, 0x00, 0x58, 0x0D};
  std::optional<ReceivedFrame> frame;
  for (std::uint8_t byte : corrupted) frame = parser.Feed(byte);
  ASSERT_TRUE(frame);
  EXPECT_FALSE(frame->valid);

  frame.reset();
  // The same parser goes on, so nothing of the bad frame may linger in it; the stray AA before the
  // 3C has to be skipped.
  for (std::uint8_t byte : Bytes{0xAA, 0x3C, 0x03, 0x01, 0x6B, 0x55, 0x00, 0x0D}) {
    frame = parser.Feed(byte);
  }
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->valid);
  EXPECT_TRUE(frame->Is(ReaderCommand::kSignal));
}

}  // namespace
}  // namespace cardwedge
