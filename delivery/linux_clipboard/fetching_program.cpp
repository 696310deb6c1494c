#include "fetching_program.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "unique_fd.h"

namespace cardwedge {
namespace {

// Readers started for a text are at most this many generations below the program that asked
// (wl-paste --watch, its shell, the shell's cat).
constexpr int kMostGenerations = 8;
constexpr std::size_t kRecentReaders = 8;
constexpr int kLooks = 3;

struct ProcessStat {
  long parent = 0;
  unsigned long long startTicks = 0;
  std::string name;
};

// A small file of /proc, whole; empty when it cannot be read.
std::string ReadSmallFile(const std::string& path) {
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.Valid()) return {};
  char buffer[1024];
  const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// /proc/<pid>/stat: "pid (name) state parent … start …", the start being the 22nd field. The
// name may hold blanks and parentheses: it ends at the last ')'.
std::optional<ProcessStat> ReadStat(long processId) {
  const std::string text = ReadSmallFile("/proc/" + std::to_string(processId) + "/stat");
  const std::size_t open = text.find('(');
  const std::size_t close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  ProcessStat stat;
  stat.name = text.substr(open + 1, close - open - 1);
  const char* field = text.c_str() + close + 1;
  for (int number = 3; number <= 22; ++number) {
    while (*field == ' ') ++field;
    if (*field == '\0') return {};
    char* end = nullptr;
    if (number == 4) stat.parent = std::strtol(field, &end, 10);
    if (number == 22) stat.startTicks = std::strtoull(field, &end, 10);
    while (*field != ' ' && *field != '\0') ++field;
  }
  return stat;
}

// Whether the process holds the pipe (`link`, "pipe:[inode]") open for reading: the write end
// is ours, and its maker may still hold it too.
bool HoldsReadEnd(long processId, std::string_view link) {
  const std::string folder = "/proc/" + std::to_string(processId);
  const int fds = ::open((folder + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fds < 0) return false;  // another user's, or gone
  DIR* listing = ::fdopendir(fds);
  if (listing == nullptr) {
    ::close(fds);
    return false;
  }
  bool holds = false;
  char target[64];
  while (const dirent* entry = ::readdir(listing)) {
    const ssize_t n = ::readlinkat(fds, entry->d_name, target, sizeof target);
    if (n != static_cast<ssize_t>(link.size()) || link != std::string_view(target, n)) continue;
    const std::string info = ReadSmallFile(folder + "/fdinfo/" + entry->d_name);
    const std::size_t flags = info.find("flags:");
    if (flags == std::string::npos) continue;
    const unsigned long mode = std::strtoul(info.c_str() + flags + 6, nullptr, 8) & O_ACCMODE;
    if (mode != O_WRONLY) {
      holds = true;
      break;
    }
  }
  ::closedir(listing);
  return holds;
}

// Nanoseconds the process's main thread has spent on a processor; nothing where the system does
// not say.
std::optional<unsigned long long> RunTime(long processId) {
  const std::string text = ReadSmallFile("/proc/" + std::to_string(processId) + "/schedstat");
  if (text.empty()) return {};
  return std::strtoull(text.c_str(), nullptr, 10);
}

// The processes, newest first as a rule (ids count up): a reader started for the text is among
// the first.
std::vector<long> ProcessesNewestFirst() {
  std::vector<long> processes;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return processes;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long processId = std::strtol(entry->d_name, &end, 10);
    if (processId > 0 && *end == '\0') processes.push_back(processId);
  }
  ::closedir(proc);
  std::sort(processes.rbegin(), processes.rend());
  return processes;
}

}  // namespace

unsigned long long FetchingPrograms::TicksNow() {
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  const unsigned long long ticksPerSecond = static_cast<unsigned long long>(::sysconf(_SC_CLK_TCK));
  return static_cast<unsigned long long>(now.tv_sec) * ticksPerSecond +
         static_cast<unsigned long long>(now.tv_nsec) * ticksPerSecond / 1'000'000'000ULL;
}

void FetchingPrograms::TextOffered() {
  offeredAt_ = TicksNow();
  ranBeforeOffer_.clear();
  for (const long processId : ProcessesNewestFirst()) {
    if (const auto ran = RunTime(processId)) ranBeforeOffer_.emplace(processId, *ran);
  }
}

Fetcher FetchingPrograms::ReaderOfPipe(int writeEnd) {
  struct stat pipe = {};
  if (::fstat(writeEnd, &pipe) != 0 || !S_ISFIFO(pipe.st_mode)) return {};
  const std::string link = "pipe:[" + std::to_string(pipe.st_ino) + "]";
  const auto found = [&](long processId) {
    std::erase(recentReaders_, processId);
    recentReaders_.insert(recentReaders_.begin(), processId);
    if (recentReaders_.size() > kRecentReaders) recentReaders_.pop_back();
    return ProgramOf(processId, offeredAt_);
  };
  for (const long processId : std::vector<long>(recentReaders_)) {
    if (HoldsReadEnd(processId, link)) return found(processId);
  }
  // The fetcher may hand its pipe to a reader that it starts while we look (wl-paste --watch
  // closes its own end once its command has started): processes that are new on a second look
  // are looked at too.
  std::unordered_set<long> seen(recentReaders_.begin(), recentReaders_.end());
  seen.insert(::getpid());
  for (int look = 0; look < kLooks; ++look) {
    std::vector<long> idle;  // not run since the offer
    bool anyNew = false;
    for (const long processId : ProcessesNewestFirst()) {
      if (!seen.insert(processId).second) continue;
      anyNew = true;
      const auto before = ranBeforeOffer_.find(processId);
      if (before != ranBeforeOffer_.end() && RunTime(processId) == before->second) {
        idle.push_back(processId);
      } else if (HoldsReadEnd(processId, link)) {
        return found(processId);
      }
    }
    // Where the system counts only a process's main thread, another thread may have asked.
    for (const long processId : idle) {
      if (HoldsReadEnd(processId, link)) return found(processId);
    }
    if (!anyNew) break;
  }
  return {};
}

Fetcher FetchingPrograms::ProgramOf(long processId, unsigned long long offeredAt) {
  std::optional<ProcessStat> stat = ReadStat(processId);
  if (!stat) return {};
  // A process started for this text is a reader that the program asking for it started.
  for (int generation = 0;
       generation < kMostGenerations && stat->startTicks >= offeredAt && stat->parent > 1;
       ++generation) {
    std::optional<ProcessStat> parent = ReadStat(stat->parent);
    if (!parent) break;
    processId = stat->parent;
    stat = std::move(parent);
  }
  return FetchingProgram{{processId, stat->startTicks}, stat->name};
}

bool FetchingPrograms::Running(const ProgramId& program) {
  const std::optional<ProcessStat> stat = ReadStat(program.processId);
  return stat && stat->startTicks == program.startTicks;
}

}  // namespace cardwedge
