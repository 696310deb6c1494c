#pragma once

#include <cstdint>
#include <string>

namespace cardwedge {

// The wall clock as the diagnostics show it, in seconds since 1970-01-01 00:00 UTC and 64 bits on
// every build: 32-bit Windows programs count in 32 bits by default (mingw-w64's time_t there), and
// such a count runs out on 2038-01-19.
std::int64_t SecondsSinceEpochNow();

// The moment as local date and time, "2040-02-29 12:00:00", in the machine's time zone; empty
// where the system cannot convert it.
std::string LocalTimeText(std::int64_t secondsSinceEpoch);

}  // namespace cardwedge
