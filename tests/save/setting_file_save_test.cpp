// The setting file's save as the operating system sees it: run by cardwedge-cli under strace,
// flushed before and after its rename, killed at each of its system calls, keeping the file's
// owner and mode, and beside other saves of the same file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "file_text.h"
#include "port_setting.h"
#include "run_program.h"
#include "spawned_process.h"
#include "temp_dir.h"

namespace cardwedge {
namespace {

using testing::ProgramResult;
using testing::RunProgram;
using testing::TempDir;
constexpr auto Contents = testing::FileText;
constexpr auto Write = testing::WriteFileText;

constexpr char kStrace[] = "/usr/bin/strace";
constexpr char kOldContent[] = "; warehouse 3\r\n[server]\r\nport=4\r\n[other]\r\nkey=x\r\n";
constexpr char kNewContent[] = "; warehouse 3\r\n[server]\r\nport=17\r\n[other]\r\nkey=x\r\n";

std::vector<std::string> Leftovers(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("sserver.ini.saving-")) names.push_back(name);
  }
  return names;
}

// One system call of a trace: its name and how many calls of that name came before it, which is
// what strace's fault injection counts.
struct SystemCall {
  std::string name;
  int ordinal = 0;  // 1 for the first call of its name
  std::string line;
};

std::vector<SystemCall> ParseTrace(const std::string& trace) {
  static const std::regex kCall(R"(^(?:\d+ +)?([a-z0-9_]+)\()");
  std::vector<SystemCall> calls;
  std::map<std::string, int> seen;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_search(line, match, kCall)) continue;
    calls.push_back({match[1], ++seen[match[1]], line});
  }
  return calls;
}

// cardwedge-cli copied into a folder of its own: its setting file is the one beside it.
class CliFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::copy_file(CARDWEDGE_CLI_PATH, Cli()); }

  std::filesystem::path Cli() const { return dir.Path() / "cardwedge-cli"; }
  std::filesystem::path File() const { return SettingFilePath(dir.Path()); }

  TempDir dir;
};

class SettingFileSaveTest : public CliFolderTest {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kStrace)) GTEST_SKIP() << "strace is not installed";
    CliFolderTest::SetUp();
  }

  // The save of port 17 under strace, with the given further options.
  ProgramResult SaveTraced(std::vector<std::string> options) const {
    // LeakSanitizer cannot run under a tracer.
    std::vector<std::string> args = {"-f", "-qq", "-E", "ASAN_OPTIONS=detect_leaks=0"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {Cli().string(), "port", "17"});
    return RunProgram(kStrace, args);
  }

  // The save's own system calls, from its first look at the setting file on.
  std::vector<SystemCall> TraceSave() const {
    const std::filesystem::path traceFile = dir.Path() / "trace";
    const ProgramResult run = SaveTraced({"-o", traceFile.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<SystemCall> calls = ParseTrace(Contents(traceFile));
    std::filesystem::remove(traceFile);
    const auto first = std::find_if(calls.begin(), calls.end(), [](const SystemCall& call) {
      return call.line.find("sserver.ini") != std::string::npos;
    });
    calls.erase(calls.begin(), first);
    return calls;
  }
};

TEST_F(SettingFileSaveTest, FlushesTheNewFileBeforeTheRenameAndTheFolderAfterIt) {
  Write(File(), kOldContent);
  const std::vector<SystemCall> calls = TraceSave();
  static const std::regex kOpenTemporary(
      R"re(open(?:at)?\(.*"[^"]*sserver\.ini\.saving-\d+".* = (\d+))re");
  static const std::regex kOpenFolder(R"re(open(?:at)?\(.*O_DIRECTORY.* = (\d+))re");
  static const std::regex kRename(
      R"re(rename(?:at2?)?\(.*sserver\.ini\.saving-\d+.*sserver\.ini".* = 0)re");
  std::string temporaryFd, folderFd;
  bool temporaryFlushed = false, renamed = false, folderFlushedAfterRename = false;
  for (const SystemCall& call : calls) {
    std::smatch match;
    if (std::regex_search(call.line, match, kOpenTemporary)) temporaryFd = match[1];
    if (std::regex_search(call.line, match, kOpenFolder)) folderFd = match[1];
    if (std::regex_search(call.line, kRename)) renamed = true;
    const bool fsync = call.name == "fsync" || call.name == "fdatasync";
    if (fsync && !renamed && call.line.find("(" + temporaryFd + ")") != std::string::npos) {
      temporaryFlushed = true;
    }
    if (fsync && renamed && call.line.find("(" + folderFd + ")") != std::string::npos) {
      folderFlushedAfterRename = true;
    }
  }
  EXPECT_FALSE(temporaryFd.empty()) << "no temporary file opened";
  EXPECT_TRUE(temporaryFlushed) << "the new content is not flushed before the rename";
  EXPECT_TRUE(renamed);
  EXPECT_TRUE(folderFlushedAfterRename) << "the rename is not flushed";
  EXPECT_EQ(Contents(File()), kNewContent);
}

// The calls that touch files and folders. The others (memory, clocks, signals) do not change
// what a kill leaves, and their number varies from run to run with the sanitizers' allocator,
// so that a kill counted by them would land elsewhere or not at all.
const std::set<std::string> kFileCalls = {
    "open",     "openat",     "close",     "read",       "write",     "writev",
    "pwrite64", "lseek",      "fstat",     "newfstatat", "lstat",     "stat",
    "statx",    "fsync",      "fdatasync", "flock",      "fchown",    "fchmod",
    "rename",   "renameat",   "renameat2", "unlink",     "unlinkat",  "getdents64",
    "readlink", "readlinkat", "access",    "faccessat",  "faccessat2"};

// Killed before each of its file calls in turn, the save leaves the old file or the new one,
// byte for byte; whatever it left beside it, the next save removes.
TEST_F(SettingFileSaveTest, KilledAtEachSystemCall_LeavesTheOldFileOrTheNew) {
  Write(File(), kOldContent);
  const std::vector<SystemCall> calls = TraceSave();
  ASSERT_GT(calls.size(), 5u);
  int oldSeen = 0, newSeen = 0, leftoversSeen = 0;
  for (const SystemCall& call : calls) {
    if (!kFileCalls.contains(call.name)) continue;
    SCOPED_TRACE(call.line);
    Write(File(), kOldContent);
    const ProgramResult killed =
        SaveTraced({"-o", "/dev/null", "-e",
                    "inject=" + call.name + ":signal=KILL:when=" + std::to_string(call.ordinal)});
    EXPECT_NE(killed.exitCode, 0) << "the save was not killed";

    const std::string content = Contents(File());
    EXPECT_TRUE(content == kOldContent || content == kNewContent) << content;
    (content == kOldContent ? oldSeen : newSeen)++;
    if (!Leftovers(dir.Path()).empty()) ++leftoversSeen;

    const ProgramResult next = RunProgram(Cli(), {"port", "17"});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(Contents(File()), kNewContent);
    EXPECT_TRUE(Leftovers(dir.Path()).empty());
  }
  // The table covers both sides of the rename and the moments a temporary file exists.
  EXPECT_GT(oldSeen, 0);
  EXPECT_GT(newSeen, 0);
  EXPECT_GT(leftoversSeen, 0);
}

TEST_F(SettingFileSaveTest, KeepsOwnerGroupAndMode) {
  struct ModeCase {
    mode_t mode;
    bool otherOwner;  // owned by nobody (only root may give a file away and keep it so)
  };
  const ModeCase cases[] = {{0600, false}, {0664, false}, {0640, true}, {0604, true}};
  for (const ModeCase& c : cases) {
    if (c.otherOwner && ::geteuid() != 0) continue;
    SCOPED_TRACE(c.mode);
    std::filesystem::remove(File());
    Write(File(), kOldContent);
    ASSERT_EQ(::chmod(File().c_str(), c.mode), 0);
    if (c.otherOwner) {
      ASSERT_EQ(::chown(File().c_str(), 65534, 65534), 0);
    }
    struct stat before = {};
    ASSERT_EQ(::stat(File().c_str(), &before), 0);

    SavePortSetting(File(), "17");

    struct stat after = {};
    ASSERT_EQ(::stat(File().c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(Contents(File()), kNewContent);
  }
}

using ConcurrentSaveTest = CliFolderTest;

// kOldContent with another port.
std::string ContentWithPort(const std::string& port) {
  return "; warehouse 3\r\n[server]\r\nport=" + port + "\r\n[other]\r\nkey=x\r\n";
}

// Saves started together: each one's temporary file stays its own while the others remove
// leftovers beside it, so that every save succeeds and the last rename decides the content.
TEST_F(ConcurrentSaveTest, ConcurrentSaves_EverySaveSucceeds_FileIsOneOfTheVersions) {
  struct RoundsCase {
    int savers;
    int rounds;
  };
  const RoundsCase cases[] = {{2, 100}, {4, 75}};
  // Each saver's standard error, apart from the program's folder, where only the saves write.
  const TempDir errors;
  const auto errorFile = [&](std::size_t saver) {
    return errors.Path() / ("saver-" + std::to_string(saver));
  };
  for (const RoundsCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.savers) + " savers at once");
    std::vector<std::string> ports, versions;
    for (int saver = 1; saver <= c.savers; ++saver) {
      ports.push_back(std::to_string(111 * saver));
      versions.push_back(ContentWithPort(ports.back()));
    }
    int failedSaves = 0, otherContents = 0, roundsWithLeftovers = 0;
    std::string firstFailure, firstOtherContent;
    for (int round = 0; round < c.rounds; ++round) {
      Write(File(), kOldContent);
      std::vector<pid_t> savers;
      for (std::size_t i = 0; i < ports.size(); ++i) {
        testing::SpawnOptions options;
        options.errorFile = errorFile(i);
        std::filesystem::remove(options.errorFile);
        savers.push_back(testing::SpawnProcess({Cli().string(), "port", ports[i]}, options));
      }
      for (std::size_t i = 0; i < savers.size(); ++i) {
        int status = 0;
        ::waitpid(savers[i], &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;
        if (failedSaves++ == 0) {
          firstFailure = "round " + std::to_string(round) + ", port " + ports[i] + ": " +
                         Contents(errorFile(i));
        }
      }
      const std::string content = Contents(File());
      if (std::find(versions.begin(), versions.end(), content) == versions.end() &&
          otherContents++ == 0) {
        firstOtherContent = "round " + std::to_string(round) + ": " + content;
      }
      if (!Leftovers(dir.Path()).empty()) ++roundsWithLeftovers;
    }
    const int saves = c.savers * c.rounds;
    EXPECT_EQ(failedSaves, 0) << "of " << saves << " saves; the first: " << firstFailure;
    EXPECT_EQ(otherContents, 0) << "of " << c.rounds << " rounds; the first: " << firstOtherContent;
    EXPECT_EQ(roundsWithLeftovers, 0) << "of " << c.rounds << " rounds";
  }
}

}  // namespace
}  // namespace cardwedge
