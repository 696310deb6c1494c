#include "cli_port_layouts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

#include "simulated_port.h"

namespace cardwedge::testing {
namespace {

// What lies behind one port: a simulated reader, with a card or without, misbehaving where told;
// or a terminal where nobody answers.
struct PortSetup {
  int port;
  std::optional<sim::Card> card = std::nullopt;
  sim::ReaderFaults faults = {};
  bool silent = false;
};

struct LayoutCase {
  std::string name;
  std::vector<PortSetup> ports;
  std::vector<std::string> args;
  int exitCode;
  std::string out;
  std::string err;  // exactly; or its start, where errStartsWith
  bool errStartsWith = false;
  std::map<int, int> signals = {};         // port: the signal requests it got
  std::map<int, std::size_t> frames = {};  // port: the request frames it got
  std::vector<int> reached = {};           // ports whose reader got some request
};

// The fixed reply waits, pinned exactly by the unit tests, take 2.8 s a card: cases whose point is
// not the wait take the replies as they come.
std::vector<LayoutCase> Cases(const CliRunner& runner) {
  const auto failed = [&runner](int port, const std::string& why) {
    return "cardwedge-cli: " + runner.DeviceName(port) + ": " + why;
  };
  const sim::Card chinese = SampleCard("chinese.card");
  const sim::Card goods = SampleCard("goods-receipt.card");
  const sim::Card highBytes = SampleCard("high-bytes.card");
  // Bytes a text-mode stream would change: line feed, carriage return, end of file.
  const sim::Card lineBreaks =
      sim::ParseCard("serial 01020304\nblock 8 hex 41 0A 42 0D 0A 1A 43\n");
  return {
      {"a card of high bytes",
       {{3, highBytes}},
       {"read", "--port", "3", "--early-replies"},
       0,
       // Block 10 begins with a zero byte: fields 3 to 30 are empty.
       "\x80\xFF\x81\x9C,A\xE9"
       "B" +
           std::string(28, ',') + "\n",
       "",
       false,
       {{3, 1}}},
      {"a card in Chinese",
       {{3, chinese}},
       {"read", "--port", "3"},
       0,
       CardTextOf(chinese) + "\n",
       "",
       false,
       {{3, 1}}},
      {"a card with line breaks",
       {{3, lineBreaks}},
       {"read", "--port", "3", "--early-replies"},
       0,
       CardTextOf(lineBreaks) + "\n",
       "",
       false,
       {{3, 1}}},
      // Writes a frame at once and waits on the port for the reply's bytes as they cross the line.
      {"early replies at 9600 baud",
       {{3, goods, {.baud = 9600}}},
       {"read", "--port", "3", "--early-replies"},
       0,
       CardTextOf(goods) + "\n",
       "",
       false,
       {{3, 1}}},
      {"no card", {{3}}, {"read", "--port", "3"}, 1, "", "", false, {{3, 0}}, {}, {3}},
      {"a sector refused",
       {{3, goods, {.refusedSectorBlocks = {44}}}},
       {"read", "--port", "3", "--early-replies"},
       1,
       "",
       "",
       false,
       {{3, 3}}},
      {"no such port", {}, {"read", "--port", "4"}, 2, "", failed(4, "no such device\n")},
      {"no number",
       {{3}},
       {"read", "--port", "COM3"},
       2,
       "",
       "cardwedge-cli: 'COM3' is not a valid integer value\n",
       false,
       {},
       {{3, 0}}},
      {"port 0", {}, {"read", "--port", "0"}, 2, "", "cardwedge-cli: COM0: invalid port number\n"},
      // The rest of the message is the system's text.
      {"a device that vanishes",
       {{6, chinese, {.vanishAfterFrames = 3}}},
       {"read", "--port", "6"},
       2,
       "",
       failed(6, "device vanished ("),
       true},
      // COM2 a terminal where nobody answers, COM3 a reader without a card (probed twice),
      // readers with cards on COM5 and COM7: the lower one wins.
      {"the search",
       {{2, std::nullopt, {}, true}, {3}, {5, goods}, {7, chinese}},
       {"detect"},
       0,
       "5\n",
       "",
       false,
       {},
       {{3, 2}, {5, 1}, {7, 0}}},
  };
}

}  // namespace

void RunCliPortLayouts(CliRunner& runner) {
  for (const LayoutCase& c : Cases(runner)) {
    SCOPED_TRACE(c.name);
    runner.UnmapAllPorts();
    std::map<int, std::unique_ptr<sim::SimulatedReader>> readers;
    std::vector<std::unique_ptr<SilentTerminal>> silent;
    for (const PortSetup& setup : c.ports) {
      if (setup.silent) {
        silent.push_back(std::make_unique<SilentTerminal>());
        runner.MapPort(setup.port, silent.back()->DevicePath());
        continue;
      }
      auto reader = std::make_unique<sim::SimulatedReader>(runner.PortLink(setup.port));
      if (setup.card) reader->Lay(*setup.card);
      reader->SetFaults(setup.faults);
      readers[setup.port] = std::move(reader);
    }

    const ProgramResult result = runner.Run(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_EQ(result.out, c.out);
    if (c.errStartsWith) {
      EXPECT_THAT(result.err, ::testing::StartsWith(c.err));
    } else {
      EXPECT_EQ(result.err, c.err);
    }
    for (const auto& [port, count] : c.signals) {
      EXPECT_EQ(readers.at(port)->SignalCount(), count) << "COM" << port;
    }
    for (const auto& [port, count] : c.frames) {
      EXPECT_EQ(readers.at(port)->Frames().size(), count) << "COM" << port;
    }
    for (int port : c.reached) {
      EXPECT_FALSE(readers.at(port)->Frames().empty()) << "COM" << port;
    }
  }
}

}  // namespace cardwedge::testing
