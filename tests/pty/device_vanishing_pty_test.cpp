// The device vanishing after each frame of a card's cycle, one row per frame: the real serial
// control against a simulated reader on a pseudo-terminal that goes away once it has had that many
// frames, the last one unanswered.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "recording_desktop.h"
#include "run_program.h"
#include "simulated_port.h"
#include "swipe_cycle.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using testing::ProgramResult;

// A delivered card takes 2.8 s of fixed waits; a row still running after this has hung. Not a
// speed check: rows share a busy machine.
constexpr auto kRowHangBound = 30s;
// Most of a cycle is fixed waits, so rows run side by side, each with a reader and a program
// folder of its own: one after another they would take well over a minute.
constexpr int kRowsAtOnce = 8;

struct Row {
  int frames = 0;  // the device vanishes once it has had these
  std::filesystem::path portLink;
  std::string error;  // what the cycle raised
  std::optional<std::string> clipboard;
  std::size_t keys = 0;
  std::size_t framesSeen = 0;
  // cardwedge-cli read against a reader vanishing the same way, for the rows around the delivery.
  std::optional<ProgramResult> cli;
};

void RunRow(Row& row, const sim::Card& card) {
  testing::TempDir dir;
  row.portLink = dir.Path() / "dosdevices" / "com3";
  {
    sim::SimulatedReader reader(row.portLink);
    reader.Lay(card);
    reader.SetFaults({.vanishAfterFrames = row.frames});
    SerialControlPosix serial(dir.Path());
    SystemClock clock;
    testing::RecordingDesktop desktop;
    try {
      RunSwipeCycle({{serial, clock}, [] { return std::string("3"); }, desktop});
      row.error = "(no error)";
    } catch (const SerialError& error) {
      row.error = error.what();
    } catch (const std::exception& error) {
      row.error = std::string("(not a serial error) ") + error.what();
    }
    row.clipboard = desktop.clipboard;
    row.keys = desktop.keys.size();
    row.framesSeen = reader.Frames().size();
  }
  if (row.frames < kFramesBeforeDelivery) return;

  std::filesystem::copy_file(CARDWEDGE_CLI_PATH, dir.Path() / "cardwedge-cli");
  sim::SimulatedReader reader(row.portLink);
  reader.Lay(card);
  reader.SetFaults({.vanishAfterFrames = row.frames});
  row.cli = testing::RunProgram(dir.Path() / "cardwedge-cli", {"read", "--port", "3"});
}

// Runs the rows, kRowsAtOnce side by side. A row that outlasts the hang bound ends the test
// program there and then, naming the row: its thread cannot be stopped.
void RunRows(std::vector<Row>& rows, const sim::Card& card) {
  std::mutex mutex;
  std::condition_variable rowEnded;
  std::vector<std::optional<SteadyClock::time_point>> started(rows.size());
  std::vector<bool> ended(rows.size());
  std::size_t next = 0;
  std::size_t endedCount = 0;
  auto work = [&] {
    for (;;) {
      std::size_t index = 0;
      {
        std::lock_guard lock(mutex);
        if (next == rows.size()) return;
        index = next++;
        started[index] = SteadyClock::now();
      }
      RunRow(rows[index], card);
      {
        std::lock_guard lock(mutex);
        ended[index] = true;
        ++endedCount;
      }
      rowEnded.notify_all();
    }
  };
  std::vector<std::jthread> workers;
  for (int i = 0; i < kRowsAtOnce; ++i) workers.emplace_back(work);

  std::unique_lock lock(mutex);
  while (endedCount < rows.size()) {
    rowEnded.wait_for(lock, 1s);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (started[i] && !ended[i] && SteadyClock::now() - *started[i] > kRowHangBound) {
        ADD_FAILURE() << "the cycle with the device vanishing after " << rows[i].frames
                      << " frames hangs";
        std::fflush(stdout);
        std::_Exit(EXIT_FAILURE);
      }
    }
  }
}

TEST(DeviceVanishing, AfterEachFrameOfACardCycle_ErrorNamingThePort_CardOnlyOnceAllBlocksWereRead) {
  const sim::Card card = testing::SampleCard("goods-receipt.card");
  const std::string cardText = testing::CardTextOf(card);
  std::vector<Row> rows;
  for (int frames = 0; frames <= kFramesOfDeliveredCard; ++frames) {
    rows.push_back({.frames = frames});
  }
  RunRows(rows, card);

  for (const Row& row : rows) {
    SCOPED_TRACE("device vanishing after " + std::to_string(row.frames) + " frames");
    const std::string port = "COM3 (" + row.portLink.string() + "): ";
    EXPECT_TRUE(row.error.starts_with(port)) << row.error;
    EXPECT_EQ(row.framesSeen, static_cast<std::size_t>(row.frames));
    // The signal and the cycle end come after the delivery: a device gone at one of them finds
    // the card delivered; one gone earlier leaves the desktop untouched.
    const bool delivered = row.frames > kFramesBeforeDelivery;
    EXPECT_EQ(row.clipboard, delivered ? std::optional(cardText) : std::nullopt);
    EXPECT_EQ(row.keys, delivered ? kPasteKeys.size() + kEnterKeys.size() : 0u);

    if (!row.cli) continue;
    if (delivered) {
      EXPECT_EQ(row.cli->exitCode, 0);
      EXPECT_EQ(row.cli->out, cardText + "\n");
      EXPECT_TRUE(row.cli->err.starts_with("cardwedge-cli: warning: ")) << row.cli->err;
    } else {
      EXPECT_EQ(row.cli->exitCode, 2);
      EXPECT_EQ(row.cli->out, "");
      EXPECT_TRUE(row.cli->err.starts_with("cardwedge-cli: ")) << row.cli->err;
    }
    EXPECT_NE(row.cli->err.find(port), std::string::npos) << row.cli->err;
  }
}

}  // namespace
}  // namespace cardwedge
