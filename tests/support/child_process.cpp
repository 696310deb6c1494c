/*
 * Starts a program with its standard output on a pipe and hands that output over line by line. The
 * constructor keeps the read end in out_, and ReadLine gathers what it reads in pending_ until a
 * newline stands there. Once Running or Stop has reaped the program, pid_ is -1 and later calls
 * leave the old number alone.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "spawned_process.h"

namespace cardwedge::testing {

ChildProcess::ChildProcess(std::vector<std::string> argv, const std::string& errorLog) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  out_ = pipeEnds[0];
  SpawnOptions options;
  options.outputDescriptor = pipeEnds[1];
  options.errorFile = errorLog;
  try {
    pid_ = SpawnProcess(argv, options);
  } catch (...) {
    ::close(pipeEnds[1]);
    ::close(out_);
    throw;
  }
  ::close(pipeEnds[1]);
}

ChildProcess::~ChildProcess() {
  Stop();
  ::close(out_);
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (const std::size_t newline = pending_.find('\n'); newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      // One read can bring several lines: from "a\nb\nc" this call returns "a" and keeps "b\nc",
      // so the next returns "b" without looking at the pipe.
      pending_.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Looked at once at least: a bound of zero takes in what has come.
    pollfd ready{out_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) {
      if (left.count() <= 0) return std::nullopt;
      continue;
    }
    char buffer[4096];
    const ssize_t got = ::read(out_, buffer, sizeof buffer);
    if (got <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

bool ChildProcess::Running() {
  if (pid_ < 0) return false;
  if (ReapIfEnded(pid_)) pid_ = -1;
  return pid_ >= 0;
}

void ChildProcess::Stop() {
  if (pid_ < 0) return;
  EndProcess(pid_, std::chrono::seconds(2));
  pid_ = -1;
}

}  // namespace cardwedge::testing
