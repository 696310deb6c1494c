#pragma once

#include <filesystem>

namespace cardwedge::fuzz {

// A folder of this process's own for the setting file targets ("cardwedge-fuzz-<process id>"),
// created on first use and removed with its content when the process exits, or else by the next
// run once the process is gone. In memory (/dev/shm) where there is such a file system: a save
// flushes the file to the disk, which on a disk would bound the runs' rate.
const std::filesystem::path& ScratchFolder();

}  // namespace cardwedge::fuzz
