#include "wall_clock.h"

#include <time.h>

namespace cardwedge {

// A 32-bit Linux build needs -D_TIME_BITS=64 (with -D_FILE_OFFSET_BITS=64) to get past 2038.
static_assert(sizeof(time_t) >= sizeof(std::int64_t), "time_t must hold dates after 2038");

std::int64_t SecondsSinceEpochNow() {
  return static_cast<std::int64_t>(::time(nullptr));
}

std::string LocalTimeText(std::int64_t secondsSinceEpoch) {
  const time_t moment = static_cast<time_t>(secondsSinceEpoch);
  struct tm local = {};
  if (::localtime_r(&moment, &local) == nullptr) return "";
  char text[32] = "";
  ::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace cardwedge
