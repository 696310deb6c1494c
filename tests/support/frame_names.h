/*
 * Turns the frames a reader received into short names, and builds the names that a delivered
 * card's cycle gives, so that the two can be compared as lists of strings.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader_model.h"
#include "reader_operations.h"

namespace cardwedge::testing {

// "serial", "access 8", "read 9", "signal", "end": what the reader received, in order.
inline std::vector<std::string> FrameNames(const std::vector<ReceivedFrame>& frames) {
  std::vector<std::string> names;
  for (const ReceivedFrame& frame : frames) {
    // A frame that is not valid fails the test but does not end the loop, so its name still joins
    // the list.
    EXPECT_TRUE(frame.valid) << sim::HexBytes(frame.raw);
    switch (static_cast<ReaderCommand>(frame.command)) {
      case ReaderCommand::kCardSerial:
        names.push_back("serial");
        break;
      case ReaderCommand::kSectorAccess:
        names.push_back("access " + std::to_string(frame.parameters.at(1)));
        break;
      case ReaderCommand::kBlockRead:
        names.push_back("read " + std::to_string(frame.parameters.at(0)));
        break;
      case ReaderCommand::kSignal:
        names.push_back("signal");
        break;
      case ReaderCommand::kCycleEnd:
        names.push_back("end");
        break;
    }
  }
  return names;
}

// The frames of a delivered card's cycle.
inline std::vector<std::string> DeliveredCardFrames() {
  std::vector<std::string> names = {"serial", "access 0"};
  // Sector 2 gives "serial", "access 8", "read 8", "read 9" and "read 10"; block 11, its fourth,
  // is not read. Ten such sectors and the four names around them make 54.
  for (int sector = 2; sector <= 11; ++sector) {
    names.insert(names.end(), {"serial", "access " + std::to_string(4 * sector)});
    for (int block = 4 * sector; block < 4 * sector + 3; ++block) {
      names.push_back("read " + std::to_string(block));
    }
  }
  names.insert(names.end(), {"signal", "end"});
  return names;
}

}  // namespace cardwedge::testing
