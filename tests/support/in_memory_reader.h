#pragma once

#include <vector>

#include "reader_model.h"
#include "recording_serial_control.h"

namespace cardwedge::testing {

// The simulated reader's behaviour without a terminal: a reply function for
// RecordingSerialControl that parses each frame, keeps it and lets the model answer it.
class InMemoryReader {
 public:
  RecordingSerialControl::Reader AsReader() {
    return [this](const Bytes& frame) {
      FrameParser parser;
      for (std::uint8_t byte : frame) {
        if (auto received = parser.Feed(byte)) {
          frames.push_back(*received);
          return model.Respond(*received);
        }
      }
      return Bytes{};
    };
  }
  sim::ReaderModel model;
  std::vector<ReceivedFrame> frames;  // as the reader received them, in order
};

}  // namespace cardwedge::testing
