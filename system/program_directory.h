#pragma once

#include <filesystem>

namespace cardwedge {

// The folder of the running program's executable file, resolved through symbolic links; the
// place of its port mapping and its setting file, whatever the working directory is.
std::filesystem::path ProgramDirectory();

}  // namespace cardwedge
