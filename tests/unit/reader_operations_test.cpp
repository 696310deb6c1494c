/*
 * Drives the reader operations over a recorded serial control, with replies from a function that
 * each test sets and waits on a virtual clock. Settings, writes and waits land in one log, so
 * tests can compare the exact order of steps, while the request bytes are kept apart in the
 * control's frames. Helpers build the replies and the expected log lines. One table test covers
 * how replies are judged; another runs the same timed replies through the fixed and the early wait
 * and compares text and time.
 */
#include "reader_operations.h"

#include <gtest/gtest.h>

#include <functional>

#include "recording_serial_control.h"
#include "request_frame.h"
#include "virtual_clock.h"

namespace cardwedge {
namespace {

using testing::Bytes;
using testing::EventLog;
using testing::RecordingSerialControl;
using testing::VirtualClock;
using namespace std::chrono_literals;

// A reply of `size` bytes whose byte 1 is `tag`, the rest filler.
Bytes Reply(std::size_t size, std::uint8_t tag, Bytes fromByte2 = {}) {
  Bytes reply(size, 0xEE);
  if (size > 1) reply[1] = tag;
  // Bytes that would pass the end are dropped, so the reply keeps its size. Reply(9, 0x05, {1, 2,
  // 3, 4}) gives EE 05 01 02 03 04 EE EE EE.
  for (std::size_t i = 0; i < fromByte2.size() && 2 + i < size; ++i) reply[2 + i] = fromByte2[i];
  return reply;
}

Bytes SerialReply(Bytes serial) {
  return Reply(9, 0x05, std::move(serial));
}
const Bytes kAccessGranted = Reply(6, 0x02);
const Bytes kAccessRefused = Reply(6, 0x03);

// The command is byte 3 of a request: 70 in 3C 04 01 70 for the card serial. A frame too short to
// have one gives 0 and is not read past its end.
std::uint8_t CommandOf(const Bytes& frame) {
  return frame.size() > 3 ? frame[3] : 0;
}
bool Is(const Bytes& frame, ReaderCommand command) {
  return CommandOf(frame) == static_cast<std::uint8_t>(command);
}

// The log lines of one full configuration, in the order they must come. The port number is first
// and the opening last, so the settings and the emptied buffers are in place when the port opens.
// Tests that count log lines rely on there being ten.
std::vector<std::string> Configuration(int port, int threshold) {
  return {"CommPort " + std::to_string(port),
          "Settings 9600,N,8,1",
          "InputLen 1",
          "InputMode 1",
          "InBufferSize 1024",
          "OutBufferSize 512",
          "RThreshold " + std::to_string(threshold),
          "InBufferCount 0",
          "OutBufferCount 0",
          "PortOpen 1"};
}

class ReaderOperationsTest : public ::testing::Test {
 protected:
  int CountFrames(ReaderCommand command) const {
    return static_cast<int>(std::count_if(serial.frames.begin(), serial.frames.end(),
                                          [command](const Bytes& f) { return Is(f, command); }));
  }
  std::vector<std::string> LogFrom(std::size_t first, std::size_t count) const {
    // The range is not checked, so the caller must ask only for entries that exist.
    return {log.begin() + static_cast<long>(first), log.begin() + static_cast<long>(first + count)};
  }

  EventLog log;
  VirtualClock clock{log};
  std::function<Bytes(const Bytes&)> answer = [](const Bytes&) { return Bytes{}; };
  // The lambda looks up answer at each request and does not copy it, so a test can set a new one
  // after the control has been built.
  RecordingSerialControl serial{log, [this](const Bytes& frame) { return answer(frame); }};
  // No reply wait is given here; the logs below show the fixed one, "sleep 50".
  ReaderLink link{serial, clock};
};

TEST_F(ReaderOperationsTest,
       ConfigurePort_WritesTheTenSettingsInOrder_Threshold8ForAccess0ForProbe) {
  answer = [](const Bytes&) { return Bytes{}; };
  ProbeCardSerial(link, 7, 0);
  EXPECT_EQ(LogFrom(0, 10), Configuration(7, 0));

  log.clear();
  AccessSector(link, 3, 8, 0);
  EXPECT_EQ(LogFrom(0, 10), Configuration(3, 8));
}

TEST_F(ReaderOperationsTest, AccessSector_NoCard_FourFullConfigurationsFourSerialRequestsErr1) {
  EXPECT_EQ(AccessSector(link, 3, 0, 0), "*err1");

  std::vector<std::string> expected;
  // Without a serial every attempt starts over with the whole configuration: 10 lines and the 4 of
  // the exchange, 56 lines for four attempts. With a count of 0 nothing is read, and the port is
  // closed before the next attempt.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const auto configuration = Configuration(3, 8);
    expected.insert(expected.end(), configuration.begin(), configuration.end());
    expected.insert(expected.end(), {"write", "sleep 50", "InBufferCount? 0", "PortOpen 0"});
  }
  EXPECT_EQ(log, expected);
  ASSERT_EQ(serial.frames.size(), 4u);
  for (const Bytes& frame : serial.frames) {
    // The byte before the closing 0D is the exclusive or of all bytes before it: 3C, 04, 01 and 70
    // give 49, and the zeros change nothing.
    EXPECT_EQ(frame, (Bytes{0x3C, 0x04, 0x01, 0x70, 0x00, 0x00, 0x49, 0x0D}));
  }
}

TEST_F(ReaderOperationsTest, AccessSector_RefusedFourTimes_OneSerialRequestFourAccessRequestsErr2) {
  answer = [](const Bytes& frame) {
    return Is(frame, ReaderCommand::kCardSerial) ? SerialReply({0x1A, 0x2B, 0x9C, 0x4D})
                                                 : kAccessRefused;
  };
  EXPECT_EQ(AccessSector(link, 3, 8, 0), "*err2");

  EXPECT_EQ(CountFrames(ReaderCommand::kCardSerial), 1);
  EXPECT_EQ(CountFrames(ReaderCommand::kSectorAccess), 4);
  // After the serial exchange: each access try opens the port alone and waits 5 ms before writing.
  const std::vector<std::string> accessTry = {"PortOpen 1", "sleep 5",          "write",
                                              "sleep 50",   "InBufferCount? 6", "PortOpen 0"};
  // The ten configuration lines, then write, sleep, count and close of the one serial exchange.
  const std::size_t afterSerial = 10 + 4;
  // An ASSERT, since a shorter log would make LogFrom reach past its end: 14 + 4 * 6 is 38 lines.
  ASSERT_EQ(log.size(), afterSerial + 4 * accessTry.size());
  for (std::size_t attempt = 0; attempt < 4; ++attempt) {
    EXPECT_EQ(LogFrom(afterSerial + attempt * accessTry.size(), accessTry.size()), accessTry);
  }
  // The request carries the 8 passed to AccessSector and the serial 1A 2B 9C 4D from the reply,
  // with an 81 after its second and its fourth byte. The exclusive or covers these too and comes
  // to B7.
  EXPECT_EQ(serial.frames[1], (Bytes{0x3C, 0x08, 0x01, 0x6A, 0x00, 0x08, 0x1A, 0x2B, 0x81, 0x9C,
                                     0x4D, 0x81, 0xB7, 0x0D}));
}

TEST_F(ReaderOperationsTest, AccessSector_GrantedOnThirdTry_GivesSerialTextAfterOneSerialRequest) {
  int accessRequests = 0;
  answer = [&](const Bytes& frame) {
    if (Is(frame, ReaderCommand::kCardSerial)) return SerialReply({0x0A, 0xFF, 0x00, 0x9C});
    // Counted before the comparison, so requests 1 and 2 are refused and the third is granted.
    return ++accessRequests == 3 ? kAccessGranted : kAccessRefused;
  };
  EXPECT_EQ(AccessSector(link, 3, 12, 0), "0AFF009C");
  EXPECT_EQ(CountFrames(ReaderCommand::kCardSerial), 1);
  EXPECT_EQ(CountFrames(ReaderCommand::kSectorAccess), 3);
}

TEST_F(ReaderOperationsTest, AccessSector_SerialAnsweredOnFourthTry_GoesOnToAccess) {
  int serialRequests = 0;
  answer = [&](const Bytes& frame) {
    if (Is(frame, ReaderCommand::kCardSerial)) {
      // The fourth try is the last one, so this shows that an answer to it still counts and does
      // not end as "*err1".
      return ++serialRequests == 4 ? SerialReply({1, 2, 3, 4}) : Bytes{};
    }
    return kAccessGranted;
  };
  EXPECT_EQ(AccessSector(link, 3, 8, 0), "01020304");
  EXPECT_EQ(CountFrames(ReaderCommand::kSectorAccess), 1);
}

// Replies are judged by their exact size and byte 1 only; only the bytes the operation needs are
// read, nothing when the size is wrong.
struct ReplyCase {
  const char* name;
  std::function<std::string(ReaderLink)> operation;
  Bytes reply;
  std::string expected;
  // Shows where reading stops. An accepted serial takes bytes 0 to 5, a wrong byte 1 ends it after
  // 2; an accepted block takes bytes 0 to 18, a wrong byte 1 ends it after 3; a wrong size reads
  // nothing.
  int bytesRead;
};

std::string Probe(ReaderLink link) {
  return ProbeCardSerial(link, 3, 0);
}
std::string Block8(ReaderLink link) {
  return ReadBlock(link, 8);
}
// Turns the bool into text so that the cycle end fits the same table as the operations that return
// strings.
std::string CycleEnd(ReaderLink link) {
  return SendCycleEnd(link) ? "true" : "false";
}

Bytes BlockReply(Bytes data, std::uint8_t tag = 0x12) {
  Bytes reply = {0xA5, tag, 0xA5};
  // Pads the data with zeros, or cuts it, to 16 bytes. With 3 bytes before and 2 after, the reply
  // has the 21 bytes a block needs, its data in bytes 3 to 18.
  data.resize(16, 0x00);
  reply.insert(reply.end(), data.begin(), data.end());
  reply.insert(reply.end(), {0xA5, 0xA5});
  return reply;
}

TEST_F(ReaderOperationsTest, Replies_AcceptedByExactCountAndByte1Only) {
  // A block is "*Error*" only when its size or byte 1 is wrong; one that starts with zero is an
  // empty text. The expected text with high bytes is split before "abc" because those letters are
  // hex digits and would be taken into the escape \x9C.
  const ReplyCase cases[] = {
      {"serial accepted", Probe, SerialReply({0x0A, 0xFF, 0x00, 0x9C}), "0AFF009C", 6},
      {"serial byte 1 not 05", Probe, Reply(9, 0x06), "", 2},
      {"serial 8 bytes", Probe, Reply(8, 0x05), "", 0},
      {"serial 10 bytes", Probe, Reply(10, 0x05), "", 0},
      {"serial no reply", Probe, {}, "", 0},
      {"block ABC then zero", Block8, BlockReply({'A', 'B', 'C', 0x00, 'D'}), "ABC", 19},
      {"block starting with zero is empty, not an error", Block8, BlockReply({0x00, 'A'}), "", 19},
      {"block without zero, bytes above 7F unchanged", Block8,
       BlockReply(
           {0x80, 0xFF, 0x81, 0x9C, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', ',', 0x7F}),
       "\x80\xFF\x81\x9C"
       "abcdefghij,\x7F",
       19},
      {"block bytes 0, 2, 19 and 20 ignored", Block8,
       [] {
         Bytes r = BlockReply({'X'});
         r[0] = 0;
         r[2] = 0xFF;
         r[19] = 0x0D;
         r[20] = 0;
         return r;
       }(),
       "X", 19},
      {"block byte 1 not 12", Block8, BlockReply({'X'}, 0x13), "*Error*", 3},
      {"block 20 bytes", Block8, Reply(20, 0x12), "*Error*", 0},
      {"block 22 bytes", Block8, Reply(22, 0x12), "*Error*", 0},
      {"cycle end accepted", CycleEnd, Reply(6, 0x02), "true", 2},
      {"cycle end byte 1 not 02", CycleEnd, Reply(6, 0x03), "false", 2},
      {"cycle end 5 bytes", CycleEnd, Reply(5, 0x02), "false", 0},
      {"cycle end 7 bytes", CycleEnd, Reply(7, 0x02), "false", 0},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    serial.bytesRead = 0;
    answer = [&c](const Bytes&) { return c.reply; };
    // Reading a block and ending the cycle only open the port, so it is configured beforehand and
    // closed again for them to open. The probe configures it by itself.
    ConfigurePort(serial, 3, 8);
    serial.SetPortOpen(false);
    EXPECT_EQ(c.operation(link), c.expected);
    EXPECT_EQ(serial.bytesRead, c.bytesRead);
    // The port must end up closed after a refused reply just as after an accepted one.
    EXPECT_EQ(log.back(), "PortOpen 0");
  }
}

// Early reply waits on virtual time. The card serial reply (9 bytes) comes in at the given moments
// after the request; the early wait may end before the fixed 50 ms only once exactly 9 bytes are
// in and the line then stays quiet for kQuietGap, and every reply is judged as the fixed wait
// judges it.
struct TimedReply {
  const char* name;
  Bytes reply;
  std::vector<std::chrono::microseconds> arrivals;  // of each reply byte, after the request
  bool endsEarly;
};

// Byte i of `size` arriving at `first` + i byte times, `pause` added from byte `pauseBefore` on.
std::vector<std::chrono::microseconds> AtLineSpeed(std::size_t size,
                                                   std::chrono::microseconds first,
                                                   std::size_t pauseBefore = 0,
                                                   std::chrono::microseconds pause = {}) {
  std::vector<std::chrono::microseconds> times;
  for (std::size_t i = 0; i < size; ++i) {
    // With pauseBefore 4 and a pause of 10 ms, bytes 0 to 3 keep their times and bytes 4 to 8 come
    // 10 ms later. 0 stands for no pause, so a pause before byte 0 has to go into `first`.
    times.push_back(first + static_cast<int>(i) * kByteTime +
                    (pauseBefore && i >= pauseBefore ? pause : 0us));
  }
  return times;
}

struct WaitOutcome {
  std::string text;
  std::chrono::nanoseconds waited;
};

// Builds log, clock and control anew, so each run starts at time zero with nothing left over from
// another. The probe is a single exchange, so the time elapsed is its reply wait alone.
WaitOutcome ProbeWithTimedReply(const TimedReply& timed, ReplyWait replyWait) {
  EventLog log;
  VirtualClock clock(log);
  RecordingSerialControl serial(log, [&](const Bytes&) { return timed.reply; });
  serial.PaceReplies(clock, [&](const Bytes&, const Bytes&) { return timed.arrivals; });
  std::string text = ProbeCardSerial({serial, clock, replyWait}, 3, 0);
  return {text, clock.elapsed};
}

TEST(EarlyReplyWait, EndsOnlyOnACompleteQuietReply_JudgesEveryReplyAsTheFixedWait) {
  const Bytes whole = SerialReply({0x0A, 0xFF, 0x00, 0x9C});
  Bytes longer = whole;
  longer.push_back(0xEE);
  const Bytes shorter(whole.begin(), whole.end() - 1);
  // At 9600 baud a byte of ten bits takes about 1.04 ms. Nine bytes from 42 ms on end near 50.3
  // ms, after the fixed wait; from 39 ms on they end near 47.3 ms, too late for the quiet gap. In
  // the row with a late tenth byte, that byte follows the ninth by two byte times, so a quiet gap
  // shorter than this would take the first nine for a whole reply.
  const TimedReply cases[] = {
      {"whole, at line speed", whole, AtLineSpeed(9, 10ms), true},
      {"whole, all at once", whole, std::vector<std::chrono::microseconds>(9, 10ms), true},
      {"whole, in two parts 10 ms apart", whole, AtLineSpeed(9, 10ms, 4, 10ms), true},
      {"whole, byte 1 not 05", Reply(9, 0x06), AtLineSpeed(9, 10ms), true},
      {"whole, but the last byte after the fixed wait", whole, AtLineSpeed(9, 42ms), false},
      {"whole, too near the end of the fixed wait for the quiet", whole, AtLineSpeed(9, 39ms),
       false},
      {"one byte short", shorter, AtLineSpeed(8, 10ms), false},
      {"one byte long, back to back", longer, AtLineSpeed(10, 10ms), false},
      {"one byte long, the last one byte time late", longer, AtLineSpeed(10, 10ms, 9, kByteTime),
       false},
      {"none", {}, {}, false},
  };
  for (const TimedReply& c : cases) {
    SCOPED_TRACE(c.name);
    const WaitOutcome fixed = ProbeWithTimedReply(c, ReplyWait::kFixed);
    const WaitOutcome early = ProbeWithTimedReply(c, ReplyWait::kEarly);
    EXPECT_EQ(fixed.waited, kReplyWait);
    EXPECT_EQ(early.text, fixed.text);
    if (c.endsEarly) {
      // The quiet gap counts from the last byte. The reply with a wrong byte 1 ends early as well,
      // since the wait goes by the number of bytes and leaves their content to the probe.
      EXPECT_EQ(early.waited, c.arrivals.back() + kQuietGap);
    } else {
      EXPECT_EQ(early.waited, kReplyWait);
    }
  }
}

TEST_F(ReaderOperationsTest, ExchangesAfterConfiguration_OpenThePortAloneAndCloseIt) {
  answer = [](const Bytes&) { return Bytes{}; };
  ConfigurePort(serial, 3, 8);
  serial.SetPortOpen(false);
  // Drops the configuration's lines, so that the comparison begins with the first exchange.
  log.clear();

  ReadBlock(link, 44);
  SendCycleEnd(link);
  SignalReader(link);
  EXPECT_EQ(log, (EventLog{"PortOpen 1", "write", "sleep 50", "InBufferCount? 0", "PortOpen 0",
                           "PortOpen 1", "write", "sleep 50", "InBufferCount? 0", "PortOpen 0",
                           // the signal awaits no reply: no sleep, nothing counted or read
                           "PortOpen 1", "write", "PortOpen 0"}));
  // Here the exclusive or of 3C, 03, 01, 6B and 55 happens to be 00; it is still sent before the
  // 0D.
  EXPECT_EQ(serial.frames.back(), (Bytes{0x3C, 0x03, 0x01, 0x6B, 0x55, 0x00, 0x0D}));
}

TEST_F(ReaderOperationsTest, ProbeCardSerial_PortThatCannotOpen_RaisesAndProducesNoText) {
  serial.missingPorts = {9};
  // The error must reach the caller, because an empty text would look the same as a port that
  // opened and had no card.
  EXPECT_THROW(ProbeCardSerial(link, 9, 0), SerialError);
  EXPECT_TRUE(serial.frames.empty());
}

TEST(SerialText, IsEightUpperCaseDigitsWithLeadingZeros) {
  EXPECT_EQ(SerialText({0x0A, 0xFF, 0x00, 0x9C}), "0AFF009C");
  EXPECT_EQ(SerialText({0x1A, 0x2B, 0x3C, 0x4D}), "1A2B3C4D");
}

}  // namespace
}  // namespace cardwedge
