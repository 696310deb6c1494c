#include "port_detection.h"

namespace cardwedge {

std::optional<int> DetectReaderPort(ReaderLink reader) {
  for (int port = kFirstDetectedPort; port <= kLastDetectedPort; ++port) {
    try {
      const auto portNumber = static_cast<std::uint8_t>(port);
      // A reader may miss the first request after its port opens; a second probe catches it.
      if (!ProbeCardSerial(reader, portNumber, 0).empty() ||
          !ProbeCardSerial(reader, portNumber, 0).empty()) {
        return port;
      }
    } catch (...) {
      // A port that is missing or in use is simply not the reader's.
    }
  }
  return std::nullopt;
}

}  // namespace cardwedge
