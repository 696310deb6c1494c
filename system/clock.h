#pragma once

#include <chrono>

namespace cardwedge {

// What the reader operations and the swipe cycle sleep on. The reader is paced by fixed waits,
// not by time-outs, so a clock sleeps and tells the time (to end a wait early, a reply wait
// needs to know when it began); tests substitute virtual time.
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual TimePoint Now() = 0;
  // Returns at `wakeUp` or later, at once when that has passed.
  virtual void SleepUntil(TimePoint wakeUp) = 0;
  // A fixed wait: returns `duration` or later after the call.
  virtual void Sleep(std::chrono::milliseconds duration) { SleepUntil(Now() + duration); }
};

class SystemClock final : public Clock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  void SleepUntil(TimePoint wakeUp) override;
};

}  // namespace cardwedge
