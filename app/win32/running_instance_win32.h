#pragma once

#include "unique_handle.h"

namespace cardwedge {

// One running program per user session: two would poll the same reader, and the one that loses
// the port would leave auto-swipe mode without a word. The first start holds a named mutex; a
// later start brings the running program's window forward and ends.
class RunningInstanceWin32 {
 public:
  RunningInstanceWin32();

  // Whether this start is the session's running program.
  bool Claimed() const { return claimed_; }

  // A later start: restores the running program and gives its main window the focus; whether
  // the program's window was found.
  bool AskRunningProgramForward() const;

 private:
  UniqueHandle mutex_;
  bool claimed_ = true;
};

}  // namespace cardwedge
