/*
 * Runs a program to its end and collects its exit code and both output streams. The two pipes are
 * drained together through poll, because a program blocked on one full pipe would never get to
 * close the other. It is waited for after both streams have ended.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "spawned_process.h"
#include "unique_fd.h"

namespace cardwedge::testing {

ProgramResult RunProgram(const std::filesystem::path& program,
                         const std::vector<std::string>& args) {
  int outPipe[2];
  int errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  UniqueFd outRead(outPipe[0]), outWrite(outPipe[1]), errRead(errPipe[0]), errWrite(errPipe[1]);

  SpawnOptions options;
  options.outputDescriptor = outWrite.Get();
  options.errorDescriptor = errWrite.Get();
  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = SpawnProcess(argv, options);
  // Our copies of the write ends have to go before the loop: while one is open, read never reports
  // the end of the stream and the loop would not finish.
  outWrite.Reset();
  errWrite.Reset();

  ProgramResult result;
  pollfd streams[2] = {{outRead.Get(), POLLIN, 0}, {errRead.Get(), POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  while (streams[0].fd >= 0 || streams[1].fd >= 0) {
    ::poll(streams, 2, -1);
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(streams[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        // poll passes over a negative descriptor, so an ended stream drops out while the other
        // goes on.
        streams[i].fd = -1;
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

ProgramResult RunProgramUnprivileged(const std::filesystem::path& program,
                                     const std::vector<std::string>& args) {
  if (::geteuid() != 0) return RunProgram(program, args);
  // setpriv execs the program in its own place, so the exit code and output collected are the
  // program's own.
  std::vector<std::string> command = {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                      program.string()};
  command.insert(command.end(), args.begin(), args.end());
  return RunProgram("/usr/bin/setpriv", command);
}

}  // namespace cardwedge::testing
