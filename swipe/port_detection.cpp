#include "port_detection.h"

#include "serial_control.h"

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
    } catch (const SerialError& error) {
      // A port that is missing, in use or failing is simply not the reader's. Any other error is
      // a fault of ours and goes to the caller.
      tell(port, PortProbe::Outcome::kFailed, error.what());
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
