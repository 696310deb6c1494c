#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace cardwedge::testing {

// A program running beside the test, its standard output read line by line; ended (SIGTERM,
// then SIGKILL) when the object goes.
class ChildProcess {
 public:
  // Its standard error goes to `errorLog` when one is given, else to ours.
  explicit ChildProcess(std::vector<std::string> argv, const std::string& errorLog = "");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line it printed, or nothing when none came within the bound (with a bound of zero:
  // none had come).
  std::optional<std::string> ReadLine(std::chrono::milliseconds bound);
  bool Running();
  // Its process id: the program's own, where it was started through programs that exec it.
  pid_t Pid() const { return pid_; }
  void Stop();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
};

}  // namespace cardwedge::testing
