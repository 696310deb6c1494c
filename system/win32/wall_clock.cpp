#include "wall_clock.h"

#include <time.h>

namespace cardwedge {

// The C runtime's 64-bit calls by name: time_t and the plain time() and localtime() are 32 bits
// wide in mingw-w64's 32-bit builds. __MINGW_USE_VC2005_COMPAT would widen time_t for the whole
// build, but the prebuilt winpthreads (under libstdc++'s threads and clocks) takes timespecs with
// the 32-bit time_t it was built with.
std::int64_t SecondsSinceEpochNow() {
  return static_cast<std::int64_t>(::_time64(nullptr));
}

std::string LocalTimeText(std::int64_t secondsSinceEpoch) {
  const __time64_t moment = secondsSinceEpoch;
  struct tm local = {};
  if (::_localtime64_s(&local, &moment) != 0) return "";
  char text[32] = "";
  ::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace cardwedge
