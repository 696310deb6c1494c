// Naming who fetched a clipboard text from the pipe it gave, on a session of kProcesses processes
// of the user's own (kDescriptors open descriptors each, as desktop programs have), beside
// whatever the machine runs. Each repetition is one naming, as the Wayland clipboard does it for
// every fetch: of a receiver seen on earlier cards, of a reader a manager started for this text
// (the newest process), of a receiver seen for the first time that started before all others
// (found among the processes that ran since the offer, or where its asking thread is not the one
// the system shows, after the whole table), and of a pipe nobody reads; and the note of each
// process's time on a processor that an offer takes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "fetching_program.h"
#include "unique_fd.h"

namespace {

using namespace cardwedge;

constexpr int kProcesses = 300;
constexpr int kDescriptors = 40;

// A process that holds `readEnd` (when given) and kDescriptors others until it is killed.
pid_t StartHolder(int readEnd) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::signal(SIGUSR1, [](int) {});
  const int null = ::open("/dev/null", O_RDONLY);
  for (int i = 0; i < kDescriptors; ++i) ::dup(null);
  (void)readEnd;  // inherited, and kept
  for (;;) ::pause();
}

class Session {
 public:
  Session() {
    int ends[2];
    if (::pipe(ends) != 0) std::abort();
    oldestReader_ = StartHolder(ends[0]);  // started first: the last to be looked at
    ::close(ends[0]);
    writeEnd_ = UniqueFd(ends[1]);
    for (int i = 1; i < kProcesses; ++i) others_.push_back(StartHolder(-1));
    if (::pipe(ends) != 0) std::abort();
    unread_ = UniqueFd(ends[1]);
    ::close(ends[0]);
  }
  ~Session() {
    for (pid_t pid : others_) ::kill(pid, SIGKILL);
    ::kill(oldestReader_, SIGKILL);
    while (::wait(nullptr) > 0) {
    }
  }
  int ReadByOldest() const { return writeEnd_.Get(); }
  // Lets the oldest process run a moment, as a receiver does to ask for a text.
  void WakeOldest() const {
    ::kill(oldestReader_, SIGUSR1);
    ::usleep(2000);
  }
  int ReadByNobody() const { return unread_.Get(); }
  // A new process holding a new pipe's read end: a reader started for the text.
  UniqueFd NewReader(pid_t& reader) {
    int ends[2];
    if (::pipe(ends) != 0) std::abort();
    reader = StartHolder(ends[0]);
    ::close(ends[0]);
    return UniqueFd(ends[1]);
  }

 private:
  pid_t oldestReader_ = -1;
  UniqueFd writeEnd_;
  UniqueFd unread_;
  std::vector<pid_t> others_;
};

Session& TheSession() {
  static Session session;
  return session;
}

// A text offered: each process's time on a processor noted, on the way to the keys.
void BM_TextOffered(benchmark::State& state) {
  TheSession();
  FetchingPrograms programs;
  for (auto _ : state) programs.TextOffered();
}

void BM_NameFetcher_ReceiverSeenBefore(benchmark::State& state) {
  FetchingPrograms programs;
  const int pipe = TheSession().ReadByOldest();
  programs.TextOffered();
  programs.ReaderOfPipe(pipe);
  for (auto _ : state) benchmark::DoNotOptimize(programs.ReaderOfPipe(pipe));
}

void BM_NameFetcher_ReaderStartedForTheText(benchmark::State& state) {
  FetchingPrograms programs;
  for (auto _ : state) {
    state.PauseTiming();
    programs.TextOffered();
    pid_t reader = -1;
    const UniqueFd pipe = TheSession().NewReader(reader);
    state.ResumeTiming();
    benchmark::DoNotOptimize(programs.ReaderOfPipe(pipe.Get()));
    state.PauseTiming();
    ::kill(reader, SIGKILL);
    ::waitpid(reader, nullptr, 0);
    state.ResumeTiming();
  }
}

// The receiver in front, seen for the first time, older than every other process; `asked`: it
// ran to ask for the text after the offer (woken here by a signal); else every process is looked
// through, as where another thread than its main one asked, which the system does not show as run.
// Without a receiver: a pipe that nobody reads.
void NameFirstSight(benchmark::State& state, bool receiver, bool asked) {
  const int pipe = receiver ? TheSession().ReadByOldest() : TheSession().ReadByNobody();
  for (auto _ : state) {
    state.PauseTiming();
    FetchingPrograms programs;
    programs.TextOffered();
    if (asked) TheSession().WakeOldest();
    state.ResumeTiming();
    benchmark::DoNotOptimize(programs.ReaderOfPipe(pipe));
  }
}

void BM_NameFetcher_ReceiverFirstSeenOldest(benchmark::State& state) {
  NameFirstSight(state, true, true);
}
void BM_NameFetcher_ReceiverFirstSeenOldestIdle(benchmark::State& state) {
  NameFirstSight(state, true, false);
}
void BM_NameFetcher_Nobody(benchmark::State& state) {
  NameFirstSight(state, false, false);
}

BENCHMARK(BM_TextOffered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameFetcher_ReceiverSeenBefore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameFetcher_ReaderStartedForTheText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameFetcher_ReceiverFirstSeenOldest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameFetcher_ReceiverFirstSeenOldestIdle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameFetcher_Nobody)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
