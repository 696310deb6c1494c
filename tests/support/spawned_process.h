#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cardwedge::testing {

// Where a started program's standard streams go and where it runs. Standard input is /dev/null.
struct SpawnOptions {
  int outputDescriptor = -1;         // standard output onto this descriptor, or
  std::filesystem::path outputFile;  // appended to this file; else ours
  int errorDescriptor = -1;          // standard error likewise
  std::filesystem::path errorFile;
  std::filesystem::path workingFolder;                  // empty: ours
  std::optional<std::vector<std::string>> environment;  // "NAME=value"; nothing: ours
};

// Starts argv[0] (a path) with the arguments; raises std::runtime_error when it cannot.
pid_t SpawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// Its wait status once it has ended, reaped; nothing while it runs.
std::optional<int> ReapIfEnded(pid_t pid);

// Ends it: SIGTERM, then SIGKILL once `grace` has passed. Returns its wait status.
int EndProcess(pid_t pid, std::chrono::milliseconds grace);

}  // namespace cardwedge::testing
