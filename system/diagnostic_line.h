#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

#include "wall_clock.h"

namespace cardwedge {

// One line of the program's diagnostics (standard error, which lands in the user's journal):
// local time, the program's name, what happened. The window shows only its status line.
inline void WriteDiagnosticLine(std::ostream& out, std::string_view what,
                                std::int64_t at = SecondsSinceEpochNow()) {
  out << LocalTimeText(at) << " cardwedge: " << what << std::endl;
}

}  // namespace cardwedge
