#pragma once

#include <QLocalServer>
#include <QString>
#include <functional>

#include "unique_fd.h"

namespace cardwedge {

// One running program per user: two would poll the same reader, and the one that loses the port
// would leave auto-swipe mode without a word. The first start holds a lock beside the user's
// runtime files and listens on a local socket there; a later start asks it to bring its window
// forward and ends.
class RunningInstanceQt {
 public:
  // Takes the lock when it is free. Where the runtime folder cannot hold a lock, this start runs
  // as it always did, and says so on standard error.
  RunningInstanceQt();

  // Whether this start is the user's running program.
  bool Claimed() const { return claimed_; }

  // Calls `bringForward` on the user-interface thread whenever a later start asks for it.
  void ListenForLaterStarts(std::function<void()> bringForward);

  // A later start: asks the running program to bring its window forward; whether it was reached.
  bool AskRunningProgramForward() const;

 private:
  QString socketPath_;
  UniqueFd lock_;
  bool claimed_ = false;
  QLocalServer server_;
};

}  // namespace cardwedge
