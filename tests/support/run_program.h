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

}  // namespace cardwedge::testing
