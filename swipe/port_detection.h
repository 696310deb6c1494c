#pragma once

#include <functional>
#include <optional>
#include <string>

#include "reader_operations.h"

namespace cardwedge {

inline constexpr int kFirstDetectedPort = 1;
inline constexpr int kLastDetectedPort = 10;

// What the search found on one port.
struct PortProbe {
  enum class Outcome {
    kCardAnswered,  // a card serial came back: the reader's port
    kNoAnswer,      // the port opened, but neither probe got a card serial back
    kFailed,        // the port could not be used: missing, busy, not permitted, gone mid-probe
  };
  int port = 0;
  Outcome outcome = Outcome::kNoAnswer;
  std::string detail;  // the card serial, or the error's message (which names the port)
};

// Told of each port's outcome as the search goes, for diagnosis.
using PortProbeObserver = std::function<void(const PortProbe&)>;

// Searches COM1 to COM10 in order for a reader with a card: a port that opens gets up to two
// card serial probes, a port whose probe raises is passed over. Gives the lowest port that
// answered, or nothing.
std::optional<int> DetectReaderPort(ReaderLink reader, const PortProbeObserver& observer = {});

}  // namespace cardwedge
