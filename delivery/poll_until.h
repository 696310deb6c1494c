#pragma once

#include <chrono>

#include "clock.h"

namespace cardwedge {

// Asks `condition` every `interval` of `clock` until it holds; false once `bound` has passed
// without it. The desktops' waits for the focus poll: no window system tells a client where the
// focus went.
template <typename Condition>
bool PollUntil(Clock& clock, Condition condition, std::chrono::milliseconds bound,
               std::chrono::milliseconds interval) {
  const Clock::TimePoint deadline = clock.Now() + bound;
  while (!condition()) {
    if (clock.Now() >= deadline) return false;
    clock.Sleep(interval);
  }
  return true;
}

}  // namespace cardwedge
