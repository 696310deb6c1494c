/*
 * Runs DetectReaderPort over a recorded serial control whose ports answer, stay silent, are
 * missing or raise an error, as each test sets them up. The fixture's callback reads these
 * settings at every request and counts the probes of each port, so a test fills them in before it
 * starts the search. The search is then judged by the port it returns, the probe counts, the event
 * log and what an observer was told.
 */
#include "port_detection.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "recording_serial_control.h"
#include "virtual_clock.h"

namespace cardwedge {
namespace {

using testing::Bytes;
using testing::EventLog;
using testing::RecordingSerialControl;
using testing::VirtualClock;

// Nine bytes with 05 in byte 1 make an accepted serial reply; bytes 2 to 5 give the text
// "01020304" that the observer test expects.
const Bytes kSerialReply = {0x3C, 0x05, 1, 2, 3, 4, 0, 0, 0x0D};

// Ports that answer, by the probe number (1 or 2) from which on they answer.
class PortDetectionTest : public ::testing::Test {
 protected:
  std::optional<int> Detect() { return DetectReaderPort({serial, clock}); }
  int ProbesOf(int port) const { return probes.contains(port) ? probes.at(port) : 0; }

  EventLog log;
  VirtualClock clock{log};
  std::map<int, int> answersFromProbe;
  std::map<int, int> probes;
  int faultyPort = 0;  // raises an error that is not the serial layer's
  RecordingSerialControl serial{
      log, [this](const Bytes&) {
        const int port = serial.CurrentPort();
        if (port == faultyPort) throw std::logic_error("a fault of ours");
        // Counted before the comparison, so a port's first request is probe 1: with {4, 2} port 4
        // stays silent once and answers the second time.
        const int probe = ++probes[port];
        const auto answering = answersFromProbe.find(port);
        return answering != answersFromProbe.end() && probe >= answering->second ? kSerialReply
                                                                                 : Bytes{};
      }};
};

TEST_F(PortDetectionTest, MissingPortsOnceSilentPortsTwiceLowestAnsweringPortWins) {
  serial.missingPorts = {1, 2};
  answersFromProbe = {{5, 1}, {7, 1}};
  EXPECT_EQ(Detect(), 5);
  EXPECT_EQ(std::count(log.begin(), log.end(), "CommPort 1"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "CommPort 2"), 1);
  EXPECT_EQ(ProbesOf(3), 2);
  EXPECT_EQ(ProbesOf(4), 2);
  EXPECT_EQ(ProbesOf(5), 1);
  EXPECT_EQ(ProbesOf(7), 0);
  // Every probe sets the port up anew, and the threshold is set before the port is opened, so the
  // missing ports count too: 2 for ports 1 and 2, 4 for ports 3 and 4, 1 for port 5, 7 in all.
  EXPECT_EQ(std::count(log.begin(), log.end(), "RThreshold 0"), 2 + 2 * 2 + 1);
}

TEST_F(PortDetectionTest, Observer_ToldEachPortsOutcomeInOrder_TheErrorsToo) {
  serial.missingPorts = {1, 2};
  answersFromProbe = {{4, 2}, {5, 1}};
  std::vector<std::string> told;
  const auto observe = [&told](const PortProbe& probe) {
    static const char* const kOutcomes[] = {"card", "no answer", "failed"};
    told.push_back(std::to_string(probe.port) + " " + kOutcomes[static_cast<int>(probe.outcome)] +
                   " " + probe.detail);
  };
  EXPECT_EQ(DetectReaderPort({serial, clock}, observe), 4);
  // A port is told once, after its last probe: port 4 was silent first and still appears only as
  // "card".
  EXPECT_EQ(told, (std::vector<std::string>{"1 failed COM1: no such device",
                                            "2 failed COM2: no such device", "3 no answer ",
                                            "4 card 01020304"}));
  EXPECT_EQ(ProbesOf(5), 0);
}

// Only the serial layer's errors mean "not this port": a fault of ours must not pass for a port
// that failed its probe.
TEST_F(PortDetectionTest, ErrorNotOfTheSerialLayer_Surfaces) {
  serial.missingPorts = {1};
  faultyPort = 2;
  answersFromProbe = {{3, 1}};
  EXPECT_THROW(Detect(), std::logic_error);
}

TEST_F(PortDetectionTest, ReaderAnsweringOnlyTheSecondProbe_IsFound) {
  answersFromProbe = {{3, 2}};
  EXPECT_EQ(Detect(), 3);
  EXPECT_EQ(ProbesOf(3), 2);
}

TEST_F(PortDetectionTest, NoAnswerOnComOneToTen_NothingFoundAfterTwentyProbes) {
  answersFromProbe = {{11, 1}, {12, 1}};
  EXPECT_EQ(Detect(), std::nullopt);
  EXPECT_EQ(serial.frames.size(), 20u);
  EXPECT_EQ(ProbesOf(11), 0);
}

}  // namespace
}  // namespace cardwedge
