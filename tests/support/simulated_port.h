#pragma once

#include <gtest/gtest.h>
#include <pty.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "card.h"
#include "clock.h"
#include "reader_operations.h"
#include "sample_cards.h"
#include "serial_control_posix.h"
#include "simulated_reader.h"
#include "temp_dir.h"

namespace cardwedge::testing {

// Waits, at most 30 s, until the reader has seen a cycle end after `signalCount` signal requests in
// all, and checks that no more than those came.
inline void WaitForCycleEnd(sim::SimulatedReader& reader, int signalCount) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    const auto frames = reader.Frames();
    if (reader.SignalCount() >= signalCount && !frames.empty() &&
        frames.back().Is(ReaderCommand::kCycleEnd)) {
      break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline)
        << "no cycle end after " << signalCount << " signals";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(reader.SignalCount(), signalCount);
}

// A pseudo-terminal that opens like a serial port and never answers: another device, or none.
class SilentTerminal {
 public:
  SilentTerminal() {
    int master = -1;
    int slave = -1;
    char name[128];
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty");
    master_.Reset(master);
    slave_.Reset(slave);
    path_ = name;
  }
  const std::filesystem::path& DevicePath() const { return path_; }

 private:
  UniqueFd master_;
  UniqueFd slave_;
  std::filesystem::path path_;
};

// A program folder with a simulated reader mapped as COM3 and the real serial backend looking
// for its ports there.
class SimulatedPortTest : public ::testing::Test {
 protected:
  std::filesystem::path PortLink(int port) const {
    return dir.Path() / "dosdevices" / ("com" + std::to_string(port));
  }

  TempDir dir;
  sim::SimulatedReader reader{PortLink(3)};
  SystemClock clock;
  SerialControlPosix serial{dir.Path(), clock};
  ReaderLink link{serial, clock};
};

}  // namespace cardwedge::testing
