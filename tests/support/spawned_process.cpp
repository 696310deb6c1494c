/*
 * Starts programs with posix_spawn and ends them. SpawnProcess gives the child /dev/null as
 * standard input, redirects the other two streams as the options say, and returns a process id
 * that the caller has to reap. ReapIfEnded does so without blocking; EndProcess sends SIGTERM,
 * then SIGKILL once the grace time is over, and returns the wait status.
 */
#include "spawned_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>
#include <thread>

extern char** environ;

namespace cardwedge::testing {
namespace {

// The pointers lead into the given strings, which must outlive them unchanged. The null at the end
// is how posix_spawn finds the end of either list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A descriptor wins over a file; with neither, the child inherits our stream. The copy dup2 makes
// is not close-on-exec, so a pipe end opened with O_CLOEXEC still reaches the child as its
// standard stream.
void Redirect(posix_spawn_file_actions_t& actions, int stream, int descriptor,
              const std::filesystem::path& file) {
  if (descriptor >= 0) {
    posix_spawn_file_actions_adddup2(&actions, descriptor, stream);
  } else if (!file.empty()) {
    posix_spawn_file_actions_addopen(&actions, stream, file.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
  }
}

}  // namespace

pid_t SpawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  Redirect(actions, STDOUT_FILENO, options.outputDescriptor, options.outputFile);
  Redirect(actions, STDERR_FILENO, options.errorDescriptor, options.errorFile);
  if (!options.workingFolder.empty()) {
    // File actions run in the order they were added, so relative output and error files are opened
    // before the folder changes.
    posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
  }
  std::vector<std::string> args = argv;
  std::vector<char*> argPointers = Pointers(args);
  // An environment that is given but empty starts the program with no variables; without one it
  // gets ours.
  std::vector<std::string> variables = options.environment.value_or(std::vector<std::string>{});
  std::vector<char*> variablePointers = Pointers(variables);

  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argPointers.data(),
                                    options.environment ? variablePointers.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    throw std::runtime_error("cannot start " + argv[0] + ": " +
                             std::error_code(spawned, std::generic_category()).message());
  }
  return pid;
}

std::optional<int> ReapIfEnded(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == pid) return status;
  return std::nullopt;
}

int EndProcess(pid_t pid, std::chrono::milliseconds grace) {
  // Until it is reaped, an ended child keeps its process id, so the signals below cannot reach
  // another process.
  if (std::optional<int> status = ReapIfEnded(pid)) return *status;
  ::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::optional<int> status = ReapIfEnded(pid)) return *status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

}  // namespace cardwedge::testing
