#include <thread>

#include "clock.h"

namespace cardwedge {
namespace {

// A plain sleep wakes 0.1 to 0.3 ms late on a virtual machine; over the 65 fixed waits of a
// delivered card that alone would add about 10 ms to the cycle. So the wait sleeps until shortly
// before its end and watches the clock for the rest: at most this long per wait, a few percent
// of a millisecond of processor time.
constexpr auto kWatchedTail = std::chrono::microseconds(250);

}  // namespace

void SystemClock::Sleep(std::chrono::milliseconds duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  if (duration > kWatchedTail) std::this_thread::sleep_until(deadline - kWatchedTail);
  while (std::chrono::steady_clock::now() < deadline) {
  }
}

}  // namespace cardwedge
