/*
 * Follows Linux's link to the running executable; throws if that fails.
 */
#include "program_directory.h"

#include <system_error>

namespace cardwedge {

std::filesystem::path ProgramDirectory() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

}  // namespace cardwedge
