#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

#include "clock.h"

namespace cardwedge {
namespace {

// The kernel lets a sleeper wake up to 50 µs after its time, to gather wake-ups; over the 65 fixed
// waits of a delivered card that adds up, so the threads that sleep on this clock ask for none.
// What remains is the machine's own wake-up delay, about 0.1 ms on a virtual machine.
void AskForPunctualWakeUps() {
  thread_local const bool asked = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
  static_cast<void>(asked);
}

}  // namespace

// steady_clock is CLOCK_MONOTONIC here, so its time points are the kernel's absolute wake-up
// times: a sleep interrupted by a signal resumes towards the same end.
void SystemClock::SleepUntil(TimePoint wakeUp) {
  AskForPunctualWakeUps();
  const auto sinceEpoch = wakeUp.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
  const timespec at{
      static_cast<time_t>(seconds.count()),
      static_cast<long>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count())};
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

}  // namespace cardwedge
