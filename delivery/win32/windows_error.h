#pragma once

#include <string>

namespace cardwedge {

// What ends a message about a Windows call that failed: " (Windows error 5)".
inline std::string WindowsErrorSuffix(unsigned long error) {
  return " (Windows error " + std::to_string(error) + ")";
}

}  // namespace cardwedge
