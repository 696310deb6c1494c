// The device vanishing after each frame of a card's cycle, one row per frame: the real serial
// control against a simulated reader on a pseudo-terminal that goes away once it has had that many
// frames, the last one unanswered.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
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
constexpr int kRowsAtOnce = 6;

// Every other row waits for replies as they come: a frame's kind (card serial, sector access,
// block read) falls on odd and even rows alike, as a sector has five frames, so the device
// vanishes at each kind under both ways of waiting, at half the fixed waits' time.
ReplyWait ReplyWaitOfRow(int frames) {
  return frames % 2 == 0 ? ReplyWait::kEarly : ReplyWait::kFixed;
}

// The frames a reader had, the last one the frame it vanished at.
struct FramesSeen {
  std::size_t count = 0;
  bool lastAfterTheBlockReads = false;  // the signal or the cycle end

  explicit FramesSeen(const std::vector<ReceivedFrame>& frames) : count(frames.size()) {
    lastAfterTheBlockReads = !frames.empty() && (frames.back().Is(ReaderCommand::kSignal) ||
                                                 frames.back().Is(ReaderCommand::kCycleEnd));
  }
  FramesSeen() = default;
};

struct Row {
  int frames = 0;  // the device vanishes once it has had these
  // RunSwipeCycle in this process:
  std::filesystem::path portLink;
  std::string error;  // what the cycle raised
  std::optional<std::string> clipboard;
  std::size_t keys = 0;
  FramesSeen seen;
  // cardwedge-cli read against a reader vanishing the same way, for the rows around the delivery:
  std::filesystem::path cliPortLink;
  std::optional<ProgramResult> cli;
  FramesSeen cliSeen;
};

void RunCycle(Row& row, const sim::Card& card) {
  testing::TempDir dir;
  row.portLink = dir.Path() / "dosdevices" / "com3";
  sim::SimulatedReader reader(row.portLink);
  reader.Lay(card);
  reader.SetFaults({.vanishAfterFrames = row.frames});
  SystemClock clock;
  SerialControlPosix serial(dir.Path(), clock);
  testing::RecordingDesktop desktop;
  try {
    RunSwipeCycle(
        {{serial, clock, ReplyWaitOfRow(row.frames)}, [] { return std::string("3"); }, desktop});
    row.error = "(no error)";
  } catch (const SerialError& error) {
    row.error = error.what();
  } catch (const std::exception& error) {
    row.error = std::string("(not a serial error) ") + error.what();
  }
  row.clipboard = desktop.clipboard;
  row.keys = desktop.keys.size();
  row.seen = FramesSeen(reader.Frames());
}

// In a program folder with cardwedge-cli copied in already.
void RunCli(Row& row, const std::filesystem::path& folder, const sim::Card& card) {
  row.cliPortLink = folder / "dosdevices" / "com3";
  sim::SimulatedReader reader(row.cliPortLink);
  reader.Lay(card);
  reader.SetFaults({.vanishAfterFrames = row.frames});
  row.cli = testing::RunProgram(folder / "cardwedge-cli", {"read", "--port", "3"});
  row.cliSeen = FramesSeen(reader.Frames());
}

// Runs `job` on each of the rows, kRowsAtOnce side by side. A row that outlasts the hang bound
// ends the test program there and then, naming the row: its thread cannot be stopped.
void RunSideBySide(const std::vector<Row*>& rows, const std::function<void(Row&)>& job) {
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
      job(*rows[index]);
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
        ADD_FAILURE() << "the device vanishing after " << rows[i]->frames
                      << " frames: the cycle hangs";
        std::fflush(stdout);
        std::_Exit(EXIT_FAILURE);
      }
    }
  }
}

void RunRows(std::vector<Row>& rows, const sim::Card& card) {
  std::vector<Row*> all;
  for (Row& row : rows) all.push_back(&row);
  RunSideBySide(all, [&card](Row& row) { RunCycle(row, card); });

  // The tool runs only once no cycle of this process is left: a process started meanwhile holds a
  // copy of every port open here until its exec closes them, and with it their locks, so that a
  // cycle would find its own port busy. Its copies are made before any starts: a copy still open
  // for writing in another thread would go with every process started meanwhile.
  std::vector<Row*> aroundDelivery;
  std::map<const Row*, testing::TempDir> folders;
  for (Row& row : rows) {
    if (row.frames < kFramesBeforeDelivery) continue;
    aroundDelivery.push_back(&row);
    std::filesystem::copy_file(CARDWEDGE_CLI_PATH, folders[&row].Path() / "cardwedge-cli");
  }
  RunSideBySide(aroundDelivery, [&](Row& row) { RunCli(row, folders.at(&row).Path(), card); });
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
    EXPECT_EQ(row.seen.count, static_cast<std::size_t>(row.frames)) << row.error;
    // Only the signal and the cycle end come after the delivery: a device gone at one of them
    // (frames 53 and 54 when no request needs a second try) finds the card delivered; one gone
    // earlier leaves the desktop untouched. A reply late on a busy machine means a second try and
    // shifts the frames; the rule holds all the same.
    const bool delivered = row.seen.lastAfterTheBlockReads;
    EXPECT_EQ(row.clipboard, delivered ? std::optional(cardText) : std::nullopt);
    EXPECT_EQ(row.keys, delivered ? kPasteKeys.size() + kEnterKeys.size() : 0u);

    if (!row.cli) continue;
    if (row.cliSeen.lastAfterTheBlockReads) {
      EXPECT_EQ(row.cli->exitCode, 0);
      EXPECT_EQ(row.cli->out, cardText + "\n");
      EXPECT_TRUE(row.cli->err.starts_with("cardwedge-cli: warning: ")) << row.cli->err;
    } else {
      EXPECT_EQ(row.cli->exitCode, 2);
      EXPECT_EQ(row.cli->out, "");
      EXPECT_TRUE(row.cli->err.starts_with("cardwedge-cli: ")) << row.cli->err;
    }
    const std::string cliPort = "COM3 (" + row.cliPortLink.string() + "): ";
    EXPECT_NE(row.cli->err.find(cliPort), std::string::npos) << row.cli->err;
  }
}

}  // namespace
}  // namespace cardwedge
