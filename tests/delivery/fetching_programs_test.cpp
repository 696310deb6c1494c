// Naming who fetched from the pipe it gave, on this machine's real /proc: programs of our own
// holding, or not holding, the pipe's read end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "fetching_program.h"
#include "unique_fd.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;

// A shell running `script` with the pipe's read end as its standard input and a control pipe
// on descriptor 4; ended and reaped when the object goes.
class Shell {
 public:
  Shell(const std::string& script, int input, int control) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(input, 0);
      ::dup2(control, 4);
      ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Shell() {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Both ends close at a child's exec: a child holds only the ends it is given as 0 and 4 (an end
// inherited unseen would be named as the reader).
struct Pipe {
  Pipe() {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    read = UniqueFd(ends[0]);
    write = UniqueFd(ends[1]);
  }
  UniqueFd read;
  UniqueFd write;
};

// A text offered a clock tick (10 ms) after every process started so far, and one before any
// that the test starts later.
void OfferNow(FetchingPrograms& programs) {
  std::this_thread::sleep_for(30ms);
  programs.TextOffered();
  std::this_thread::sleep_for(30ms);
}

unsigned long long TicksOfAnOfferNow() {
  std::this_thread::sleep_for(30ms);
  return FetchingPrograms::TicksNow();
}

bool Eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(FetchingPrograms, ProcessReadingThePipe_NamedWithItsStart) {
  Pipe transfer;
  Pipe control;
  Shell reader("exec sleep 30", transfer.read.Get(), control.read.Get());
  transfer.read.Reset();
  FetchingPrograms programs;
  const unsigned long long beforeOffer = FetchingPrograms::TicksNow();
  OfferNow(programs);
  // Idle since the offer: found all the same, among the processes that did not run.
  const Fetcher fetcher = programs.ReaderOfPipe(transfer.write.Get());
  ASSERT_TRUE(fetcher.has_value());
  EXPECT_EQ(fetcher->id.processId, reader.Pid());
  EXPECT_EQ(fetcher->name, "sleep");
  EXPECT_LE(fetcher->id.startTicks, beforeOffer);
  EXPECT_TRUE(FetchingPrograms::Running(fetcher->id));
  EXPECT_FALSE(FetchingPrograms::Running({fetcher->id.processId, fetcher->id.startTicks + 1}))
      << "a later process with that id is another program";
  // Asked again, it is among the recent readers, and named the same.
  EXPECT_EQ(programs.ReaderOfPipe(transfer.write.Get()), fetcher);
}

// As wl-paste --watch does: it waits for a text, then starts a reader for it with the pipe as
// input and lets go of its own end. The program that asked is the one running before the offer.
TEST(FetchingPrograms, ReaderStartedForTheText_NamedAsTheProgramThatStartedIt) {
  Pipe transfer;
  Pipe control;
  Shell watcher("exec 3<&0; read go <&4; sleep 30 <&3 & exec 3<&- 0<&-; wait", transfer.read.Get(),
                control.read.Get());
  transfer.read.Reset();
  FetchingPrograms programs;
  OfferNow(programs);
  ASSERT_EQ(::write(control.write.Get(), "go\n", 3), 3);
  Fetcher fetcher;
  ASSERT_TRUE(Eventually([&] {
    fetcher = programs.ReaderOfPipe(transfer.write.Get());
    return fetcher.has_value() && fetcher->id.processId == watcher.Pid();
  })) << (fetcher ? fetcher->name : "nobody");
  EXPECT_EQ(fetcher->name, "sh");
}

// The pipe's maker may still hold the write end (a compositor passing it on does, a moment):
// only a read end counts. Nobody reading: nobody named.
TEST(FetchingPrograms, OnlyTheWriteEndHeldElsewhere_NobodyNamed) {
  Pipe transfer;
  Pipe control;
  Shell writer("exec sleep 30 >&0", transfer.write.Get(), control.read.Get());
  transfer.read.Reset();
  std::this_thread::sleep_for(50ms);
  FetchingPrograms programs;
  OfferNow(programs);
  EXPECT_EQ(programs.ReaderOfPipe(transfer.write.Get()), std::nullopt);
}

TEST(FetchingPrograms, NoPipe_NobodyNamed) {
  const UniqueFd file(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  FetchingPrograms programs;
  programs.TextOffered();
  EXPECT_EQ(programs.ReaderOfPipe(file.Get()), std::nullopt);
}

TEST(FetchingPrograms, ProgramOfAProcess_ItselfWhereItRanBeforeTheOffer) {
  const Fetcher self = FetchingPrograms::ProgramOf(::getpid(), TicksOfAnOfferNow());
  ASSERT_TRUE(self.has_value());
  EXPECT_EQ(self->id.processId, ::getpid());
  EXPECT_EQ(FetchingPrograms::ProgramOf(0x7ffffff0, 0), std::nullopt) << "no such process";
}

}  // namespace
}  // namespace cardwedge
