#pragma once

#include <compare>
#include <optional>
#include <string>

namespace cardwedge {

// A running program, told from a later one that got the same process id by when it started.
struct ProgramId {
  long processId = 0;
  unsigned long long startTicks = 0;  // clock ticks since boot, as the system counts a start

  friend auto operator<=>(const ProgramId&, const ProgramId&) = default;
};

// The program that fetched a text from our clipboard: the one that asked for it, where it had a
// reader started for this text (wl-paste --watch runs its command per text), not that reader.
struct FetchingProgram {
  ProgramId id;
  std::string name;  // as the system names the process (at most 15 characters on Linux)

  friend bool operator==(const FetchingProgram&, const FetchingProgram&) = default;
};

// Who fetched one text: a program, or nothing where it cannot be named (the fetcher closed its
// pipe before it could be seen, or the system hides its processes).
using Fetcher = std::optional<FetchingProgram>;

}  // namespace cardwedge
