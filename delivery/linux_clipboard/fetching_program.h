#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include "fetcher.h"

namespace cardwedge {

// Names the program behind a fetch of our clipboard text from /proc, where the processes of the
// user show which pipes they hold. Data control does not tell who asked for a text, but hands us
// the write end of the pipe that the asking client made; the client holds the read end.
class FetchingPrograms {
 public:
  // The clock ticks since boot now, as /proc counts when a process started.
  static unsigned long long TicksNow();

  // A text is offered now: its fetchers are named from what the processes are at this moment.
  void TextOffered();
  // The program reading from the pipe whose write end we hold (`writeEnd`), for the text offered
  // last. Nothing when no process of ours can be seen holding its read end.
  Fetcher ReaderOfPipe(int writeEnd);
  // The program behind a process known by its id (an X client, as X-Resource tells), for a text
  // offered at `offeredAt` (ticks): a reader started at it or later counts as the program that
  // started it.
  static Fetcher ProgramOf(long processId, unsigned long long offeredAt);
  // Whether that program still runs (not a later one with its process id).
  static bool Running(const ProgramId& program);

 private:
  unsigned long long offeredAt_ = 0;
  // Each process's time on a processor when the text was offered: only a process that has run
  // since can have asked for it, so those are looked at first.
  std::unordered_map<long, unsigned long long> ranBeforeOffer_;
  // Processes that fetched lately, looked at first: receivers and managers fetch card after card.
  std::vector<long> recentReaders_;
};

}  // namespace cardwedge
