#pragma once

#include <chrono>

namespace cardwedge {

// What the reader operations and the swipe cycle sleep on. The reader is paced by fixed waits,
// not by time-outs, so sleeping is all a clock needs to do; tests substitute virtual time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

class SystemClock final : public Clock {
 public:
  void Sleep(std::chrono::milliseconds duration) override;
};

}  // namespace cardwedge
