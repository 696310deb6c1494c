/*
 * Sleeps by blocking the calling thread for at least the given duration.
 */
#include <thread>

#include "clock.h"

namespace cardwedge {

void SystemClock::Sleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace cardwedge
