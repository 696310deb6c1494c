#pragma once

#include <chrono>

#include "clock.h"
#include "event_log.h"

namespace cardwedge::testing {

// Virtual time: records each sleep ("sleep 50") and returns at once.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(EventLog& log) : log_(log) {}
  void Sleep(std::chrono::milliseconds duration) override {
    elapsed += duration;
    log_.push_back("sleep " + std::to_string(duration.count()));
  }
  std::chrono::milliseconds elapsed{0};

 private:
  EventLog& log_;
};

}  // namespace cardwedge::testing
