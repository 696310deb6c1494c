#include "port_detection.h"

#include <exception>

namespace cardwedge {

std::optional<int> DetectReaderPort(ReaderLink reader, const PortProbeObserver& observer) {
  // Outside the error guard: an observer's own error is not a port's.
  const auto tell = [&observer](int port, PortProbe::Outcome outcome, std::string detail) {
    if (observer) observer({port, outcome, std::move(detail)});
  };
  for (int port = kFirstDetectedPort; port <= kLastDetectedPort; ++port) {
    std::string serial;
    try {
      const auto portNumber = static_cast<std::uint8_t>(port);
      // A reader may miss the first request after its port opens; a second probe catches it.
      serial = ProbeCardSerial(reader, portNumber, 0);
      if (serial.empty()) serial = ProbeCardSerial(reader, portNumber, 0);
    } catch (const std::exception& error) {
      // A port that is missing or in use is simply not the reader's.
      tell(port, PortProbe::Outcome::kFailed, error.what());
      continue;
    } catch (...) {
      tell(port, PortProbe::Outcome::kFailed, "unknown error");
      continue;
    }
    if (!serial.empty()) {
      tell(port, PortProbe::Outcome::kCardAnswered, serial);
      return port;
    }
    tell(port, PortProbe::Outcome::kNoAnswer, "");
  }
  return std::nullopt;
}

}  // namespace cardwedge
