// Whole swipe cycles against a reader that answers from the fuzzer's input, on virtual time, with
// a recording desktop that may refuse delivery and port texts that may not convert. Oracle: the
// cycle's rules run by the reference over the recorded exchanges. Every frame is well formed and
// is the request due; a card is delivered only when all ten sectors were accessed, and then as
// the thirty block texts of the replies joined by commas, with the six keys; the signals, the
// cycle end, the errors that reach the caller, the fixed waits and the port set-ups are those of
// the rules.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "byte_source.h"
#include "fuzzed_reader.h"
#include "oracle.h"
#include "port_number.h"
#include "recording_desktop.h"
#include "recording_serial_control.h"
#include "reference_port_text.h"
#include "reference_reader.h"
#include "swipe_cycle.h"
#include "virtual_clock.h"

namespace cardwedge::fuzz {
namespace {

using namespace std::chrono_literals;
using testing::EventLog;
using testing::RecordingDesktop;
using testing::RecordingSerialControl;
using testing::VirtualClock;

enum class Raised { kNothing, kConversionError, kDesktopError };

// What the desktop must have seen.
struct Delivery {
  std::optional<std::string> clipboard;
  int minimised = 0;
  std::vector<KeyEvent> keys;
};

// One fuzzed cycle: header bit 0 holds the clipboard open elsewhere, bit 1 leaves no other
// application in front, bit 2 takes each port text from the input (up to 7 bytes) instead of "3".
struct CycleRun {
  bool clipboardHeldElsewhere;
  bool nothingInFront;
  std::vector<std::string> portTexts;  // in the order the cycle read them
  std::vector<Exchange> trace;
};

// The cycle as its rules define it, over the port texts and exchanges of a run.
class ReferenceCycle {
 public:
  explicit ReferenceCycle(const CycleRun& run) : reader(run.trace), run_(run) {}

  Raised Run() {
    std::optional<std::uint8_t> port = NextPort();
    if (!port) return Raised::kConversionError;
    const std::string presence = reader.AccessSector(*port, 0, 0);
    if (presence == "*err1" || presence == "*err2") {
      reader.SendCycleEnd();
      return Raised::kNothing;
    }

    std::string cardText;
    int failureSignals = 0;
    for (int sector = 2; sector <= 11 && failureSignals == 0; ++sector) {
      port = NextPort();
      if (!port) return Raised::kConversionError;
      const auto firstBlock = static_cast<std::uint8_t>(4 * sector);
      const std::string access = reader.AccessSector(*port, firstBlock, 0);
      if (access == "*err1") failureSignals = 2;
      if (access == "*err2") failureSignals = 3;
      for (int block = firstBlock; block < firstBlock + 3 && failureSignals == 0; ++block) {
        if (block != 8) cardText += ',';
        cardText += reader.ReadBlock(static_cast<std::uint8_t>(block));
      }
    }

    if (failureSignals > 0) {
      for (int i = 0; i < failureSignals; ++i) reader.SignalReader();
    } else {
      if (run_.clipboardHeldElsewhere) return Raised::kDesktopError;
      delivery.clipboard = cardText;
      delivery.minimised = 1;
      if (run_.nothingInFront) return Raised::kDesktopError;
      delivery.keys = {{0x11, false}, {0x56, false}, {0x56, true},
                       {0x11, true},  {0x0D, false}, {0x0D, true}};
      reader.SignalReader();
      reader.waited += 100ms;
    }
    reader.SendCycleEnd();
    return Raised::kNothing;
  }

  std::size_t portTextsRead = 0;
  ReferenceReader reader;
  Delivery delivery;

 private:
  std::optional<std::uint8_t> NextPort() {
    if (portTextsRead >= run_.portTexts.size()) Fail("a sector access without a port text read");
    return ReferencePortNumberOf(run_.portTexts[portTextsRead++]);
  }

  const CycleRun& run_;
};

const char* Named(Raised raised) {
  switch (raised) {
    case Raised::kNothing:
      return "nothing";
    case Raised::kConversionError:
      return "a conversion error";
    case Raised::kDesktopError:
      return "a desktop error";
  }
  return "?";
}

void CheckCycle(ByteSource& source) {
  const std::uint8_t header = source.Byte();
  const bool fuzzedPortTexts = (header & 4) != 0;
  CycleRun run{(header & 1) != 0, (header & 2) != 0, {}, {}};

  EventLog log;
  VirtualClock clock{log};
  FuzzedReader fuzzedReader{source};
  RecordingSerialControl serial{log, fuzzedReader.AsReader()};
  RecordingDesktop desktop;
  desktop.clipboardHeldElsewhere = run.clipboardHeldElsewhere;
  desktop.nothingInFront = run.nothingInFront;
  const PortTextSource portText = [&] {
    run.portTexts.push_back(fuzzedPortTexts ? source.Text(source.Byte() % 8) : "3");
    return run.portTexts.back();
  };

  Raised raised = Raised::kNothing;
  try {
    RunSwipeCycle({{serial, clock}, portText, desktop});
  } catch (const IntegerConversionError&) {
    raised = Raised::kConversionError;
  } catch (const DesktopError&) {
    raised = Raised::kDesktopError;
  }
  run.trace = fuzzedReader.trace;

  ReferenceCycle expected{run};
  const Raised expectedRaised = expected.Run();
  expected.reader.ExpectNoMoreRequests();
  if (raised != expectedRaised) {
    Fail(std::string("the cycle raised ") + Named(raised) + ", reference " + Named(expectedRaised));
  }
  if (expected.portTextsRead != run.portTexts.size()) {
    Fail("port text read " + std::to_string(run.portTexts.size()) + " times, reference " +
         std::to_string(expected.portTextsRead));
  }
  if (desktop.clipboard != expected.delivery.clipboard) {
    Fail("clipboard \"" + Hex(desktop.clipboard.value_or("(untouched)")) + "\", reference \"" +
         Hex(expected.delivery.clipboard.value_or("(untouched)")) + "\"");
  }
  if (desktop.minimised != expected.delivery.minimised) Fail("minimised differently");
  if (desktop.keys != expected.delivery.keys) Fail("keys differ from the reference");
  if (serial.bytesRead != expected.reader.bytesRead) Fail("reply bytes read differ");
  if (clock.elapsed != expected.reader.waited) Fail("the fixed waits differ from the reference");
  if (PortSetUpsIn(log) != expected.reader.setUps) Fail("the port set-ups differ");
  if (!PortClosedAtEnd(log)) Fail("the port was left open");

  // Never a delivery on a partial read: a card text reaches the clipboard only after all thirty
  // blocks were asked for.
  if (desktop.clipboard) {
    int blockReads = 0;
    for (const Exchange& exchange : run.trace) blockReads += exchange.frame[3] == 0x66;
    if (blockReads != 30)
      Fail("a card text delivered after " + std::to_string(blockReads) + " block reads");
  }
}

}  // namespace
}  // namespace cardwedge::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cardwedge::fuzz::ByteSource source(data, size);
  cardwedge::fuzz::CheckCycle(source);
  return 0;
}
