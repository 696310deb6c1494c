#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "card.h"
#include "clock.h"
#include "reader_operations.h"
#include "serial_port_posix.h"
#include "simulated_reader.h"
#include "temp_dir.h"

namespace cardwedge::testing {

inline sim::Card SampleCard(const std::string& fileName) {
  return sim::LoadCardFile(std::filesystem::path(CARDWEDGE_SAMPLE_CARDS) / fileName);
}

// A program folder with a simulated reader mapped as COM3 and the real serial backend looking
// for its ports there.
class SimulatedPortTest : public ::testing::Test {
 protected:
  std::filesystem::path PortLink(int port) const {
    return dir.Path() / "dosdevices" / ("com" + std::to_string(port));
  }

  TempDir dir;
  sim::SimulatedReader reader{PortLink(3)};
  PosixSerialControl serial{dir.Path()};
  SystemClock clock;
  ReaderLink link{serial, clock};
};

}  // namespace cardwedge::testing
