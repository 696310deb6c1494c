#pragma once

#include <chrono>
#include <string>

#include "clock.h"
#include "event_log.h"

namespace cardwedge::testing {

// Virtual time: records each fixed wait ("sleep 50") and each sleep to a moment ("sleep until
// 50000 us", counted from the start) and returns at once.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(EventLog& log) : log_(log) {}

  TimePoint Now() override { return TimePoint{} + elapsed; }
  void SleepUntil(TimePoint wakeUp) override {
    if (wakeUp <= Now()) return;
    PassTo(wakeUp);
    log_.push_back("sleep until " + std::to_string(Micros()) + " us");
  }
  void Sleep(std::chrono::milliseconds duration) override {
    elapsed += duration;
    log_.push_back("sleep " + std::to_string(duration.count()));
  }
  // Time that passes while something other than a sleep waits (a wait on the line, say).
  void PassTo(TimePoint moment) {
    if (moment > Now()) elapsed = moment - TimePoint{};
  }
  long long Micros() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
  }

  std::chrono::nanoseconds elapsed{0};

 private:
  EventLog& log_;
};

}  // namespace cardwedge::testing
