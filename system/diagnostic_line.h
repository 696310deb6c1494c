#pragma once

#include <ctime>
#include <ostream>
#include <string_view>

namespace cardwedge {

// One line of the program's diagnostics (standard error, which lands in the user's journal):
// local time, the program's name, what happened. The window shows only its status line.
inline void WriteDiagnosticLine(std::ostream& out, std::string_view what) {
  const std::time_t now = std::time(nullptr);
  char time[32] = "";
  if (const std::tm* local = std::localtime(&now)) {
    std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S", local);
  }
  out << time << " cardwedge: " << what << std::endl;
}

}  // namespace cardwedge
