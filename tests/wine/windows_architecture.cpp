/*
 * Looks up the row of the architecture table that an environment variable names, once, and gives
 * later callers the same reference.
 */
#include "windows_architecture.h"

#include <cstdlib>
#include <stdexcept>

namespace cardwedge::testing {

const WindowsArchitecture& TestedArchitecture() {
  static const WindowsArchitecture kArchitectures[] = {
#include "windows_architectures.inc"
  };
  // A throw leaves this static uninitialised, so the next call searches again; the reference stays
  // valid because the table is static too.
  static const WindowsArchitecture& tested = [&]() -> const WindowsArchitecture& {
    const char* named = std::getenv("CARDWEDGE_WINDOWS_ARCHITECTURE");
    // An empty value counts as unset.
    if (named == nullptr || *named == '\0') return kArchitectures[0];
    for (const WindowsArchitecture& architecture : kArchitectures) {
      if (architecture.name == named) return architecture;
    }
    throw std::runtime_error(std::string("CARDWEDGE_WINDOWS_ARCHITECTURE=") + named +
                             " names no architecture of tests/wine/CMakeLists.txt");
  }();
  return tested;
}

}  // namespace cardwedge::testing
