#pragma once

#include <chrono>
#include <thread>

namespace cardwedge {

// Asks `condition` every `interval` until it holds; false once `bound` has passed without it.
// The desktops' waits for the focus poll: no window system tells a client where the focus went.
template <typename Condition>
bool PollUntil(Condition condition, std::chrono::milliseconds bound,
               std::chrono::milliseconds interval) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(interval);
  }
  return true;
}

}  // namespace cardwedge
