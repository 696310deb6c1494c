/*
 * Keeps one scratch folder per process, named by its process id so that runs side by side do not
 * collide. The first ScratchFolder call constructs the static Folder, which sweeps the leftovers
 * of ended runs before it creates its own; later calls return the same path.
 */
#include "scratch_folder.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "oracle.h"

namespace cardwedge::fuzz {
namespace {

constexpr std::string_view kPrefix = "cardwedge-fuzz-";

// A run that ended on a finding aborts without tidying up; its folder goes once its process is
// gone.
void RemoveFoldersOfEndedRuns(const std::filesystem::path& base) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kPrefix)) continue;
    const std::string digits = name.substr(kPrefix.size());
    // Leaves folders with any other suffix alone and lets only digits reach std::stol.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    // Signal 0 delivers nothing and only tests for the process. Any error but ESRCH, such as
    // EPERM, means it may exist, so its folder stays.
    if (::kill(static_cast<pid_t>(std::stol(digits)), 0) != 0 && errno == ESRCH) {
      std::filesystem::remove_all(entry.path(), error);
    }
  }
}

class Folder {
 public:
  Folder() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    RemoveFoldersOfEndedRuns(base);
    path_ = base / (std::string(kPrefix) + std::to_string(::getpid()));
    // An earlier process may have had our id, and the sweep skips its folder because that id is
    // now alive. create_directory returns false for an existing folder, which would end in Fail.
    std::filesystem::remove_all(path_, error);
    if (!std::filesystem::create_directory(path_, error))
      Fail("no scratch folder " + path_.string());
  }
  ~Folder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

const std::filesystem::path& ScratchFolder() {
  static const Folder folder;
  return folder.Path();
}

}  // namespace cardwedge::fuzz
