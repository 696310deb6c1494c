#pragma once

#include <optional>
#include <vector>

#include "fetcher.h"

namespace cardwedge {

// Names the program behind a fetch of our clipboard text from /proc, where the processes of the
// user show which pipes they hold. Data control does not tell who asked for a text, but hands us
// the write end of the pipe that the asking client made; the client holds the read end.
class FetchingPrograms {
 public:
  // The clock ticks since boot now, as /proc counts when a process started: a text offered at
  // this moment was fetched by a reader started for it when the reader started at it or later.
  static unsigned long long TicksNow();

  // The program reading from the pipe whose write end we hold (`writeEnd`), for a text offered
  // at `offeredAt` (ticks). Nothing when no process of ours can be seen holding its read end.
  Fetcher ReaderOfPipe(int writeEnd, unsigned long long offeredAt);
  // The program behind a process known by its id (an X client, as X-Resource tells).
  static Fetcher ProgramOf(long processId, unsigned long long offeredAt);
  // Whether that program still runs (not a later one with its process id).
  static bool Running(const ProgramId& program);

 private:
  // Processes that fetched lately, looked at first: receivers and managers fetch card after card.
  std::vector<long> recentReaders_;
};

}  // namespace cardwedge
