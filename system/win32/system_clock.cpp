#include <windows.h>
// After windows.h, which it needs.
#include <timeapi.h>

#include "clock.h"

namespace cardwedge {
namespace {

using std::chrono::steady_clock;

// Windows wakes sleepers on its timer tick, 15.6 ms unless someone asks for finer: a plain sleep
// would stretch the reader's fixed 5 ms and 50 ms waits by up to a tick each. A high-resolution
// waitable timer (Windows 10 1803 and later) wakes within about half a millisecond without
// changing the tick for the whole system; older systems get a 1 ms tick instead. Nothing watches
// the clock through the last part of a wait: that would cost more processor time than the whole
// exchange.
// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, which the mingw-w64 headers do not have yet.
constexpr DWORD kHighResolutionTimer = 0x00000002;

class WaitTimer {
 public:
  WaitTimer() {
    timer_ = ::CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
    if (timer_ == nullptr) {
      static const bool fineTick = ::timeBeginPeriod(1) == TIMERR_NOERROR;
      static_cast<void>(fineTick);
      timer_ = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
  }
  ~WaitTimer() {
    if (timer_ != nullptr) ::CloseHandle(timer_);
  }
  WaitTimer(const WaitTimer&) = delete;
  WaitTimer& operator=(const WaitTimer&) = delete;

  void SleepUntil(steady_clock::time_point wakeUp) {
    const auto left = wakeUp - steady_clock::now();
    if (left <= steady_clock::duration::zero()) return;
    // Negative: relative, in units of 100 ns.
    LARGE_INTEGER due;
    due.QuadPart =
        -std::chrono::ceil<std::chrono::duration<LONGLONG, std::ratio<1, 10'000'000>>>(left)
             .count();
    const auto boundMs = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 100;
    if (timer_ != nullptr && ::SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
      ::WaitForSingleObject(timer_, static_cast<DWORD>(boundMs));
    } else {
      ::Sleep(static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    }
  }

 private:
  HANDLE timer_ = nullptr;
};

}  // namespace

void SystemClock::SleepUntil(TimePoint wakeUp) {
  // A timer per thread: a waitable timer serves one waiter at a time.
  thread_local WaitTimer timer;
  // The timer counts on the interrupt clock, steady_clock on the performance counter: should it
  // fire a little before the time asked, it is set again for the rest.
  while (steady_clock::now() < wakeUp) timer.SleepUntil(wakeUp);
}

}  // namespace cardwedge
