#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace cardwedge::testing {

struct ProgramResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs a program to its end with the given arguments and collects its output.
ProgramResult RunProgram(const std::filesystem::path& program,
                         const std::vector<std::string>& args);

// The same as a user without privileges: when the tests run as root, as nobody (through setpriv),
// since root passes locks and permissions that stop everyone else. The program and the files it
// needs must be open to all.
ProgramResult RunProgramUnprivileged(const std::filesystem::path& program,
                                     const std::vector<std::string>& args);

}  // namespace cardwedge::testing
