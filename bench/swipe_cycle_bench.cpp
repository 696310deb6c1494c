// Whole swipe cycles against the simulated reader on a pseudo-terminal, its line paced at 9600 baud
// both ways. Each repetition is one cycle, reported with the processor time the cycle's own thread
// spent, the cycle's floor (the sum of the reader's fixed waits) and its wire time (the time its
// request and reply bytes need on the line): with fixed reply waits a cycle's time is judged
// against its floor, with early ones against the wire time.
#include <benchmark/benchmark.h>
#include <time.h>

#include <filesystem>

#include "card.h"
#include "serial_control_posix.h"
#include "serial_settings.h"
#include "simulated_reader.h"
#include "swipe_cycle.h"

namespace {

using namespace cardwedge;
using namespace std::chrono_literals;

constexpr auto kNoCardFloor = 250ms;
constexpr auto kDeliveredCardFloor = 2805ms;
constexpr int kLineBaud = 9600;
constexpr double kByteMs =
    std::chrono::duration<double, std::milli>(ByteTime({.baud = kLineBaud})).count();

class DiscardingDesktop final : public Desktop {
 public:
  void SetClipboardText(std::string_view) override {}
  void MinimiseApplication() override {}
  void WaitForOtherApplicationInFront() override {}
  void SendKeyEvent(KeyEvent) override {}
  void WaitForPasteTaken() override {}
};

// The system clock, noting how much longer than asked its sleeps took, so that the time over the
// floor splits into late wake-ups and the work between the waits.
class MeasuringClock final : public Clock {
 public:
  TimePoint Now() override { return clock_.Now(); }
  void SleepUntil(TimePoint wakeUp) override {
    clock_.SleepUntil(wakeUp);
    overshoot += std::max(std::chrono::steady_clock::now() - wakeUp, std::chrono::nanoseconds(0));
  }
  std::chrono::duration<double, std::milli> overshoot{0};

 private:
  SystemClock clock_;
};

double ThreadCpuMs() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Bench {
  Bench() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "cardwedge-bench-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    reader.emplace(dir / "dosdevices" / "com3");
    reader->SetFaults({.baud = kLineBaud});
    serial.emplace(dir, clock);
  }
  ~Bench() {
    serial.reset();
    reader.reset();
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
  std::optional<sim::SimulatedReader> reader;
  std::optional<SerialControlPosix> serial;
  MeasuringClock clock;
  DiscardingDesktop desktop;
};

std::size_t RequestBytes(const sim::SimulatedReader& reader) {
  std::size_t bytes = 0;
  for (const ReceivedFrame& frame : reader.Frames()) bytes += frame.raw.size();
  return bytes;
}

void RunCycles(benchmark::State& state, bool withCard, std::chrono::milliseconds floor,
               ReplyWait replyWait) {
  Bench bench;
  sim::Card card;
  card.serial = {0x1A, 0x2B, 0x9C, 0x4D};
  for (auto& block : card.blocks) block.fill('7');
  const SwipeCycleLinks links{
      {*bench.serial, bench.clock, replyWait}, [] { return std::string("3"); }, bench.desktop};
  double cpuMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (withCard) bench.reader->Lay(card);  // a delivered card halts until laid again
    state.ResumeTiming();
    const double cpuBefore = ThreadCpuMs();
    RunSwipeCycle(links);
    cpuMs += ThreadCpuMs() - cpuBefore;
  }
  const auto iterations = static_cast<double>(state.iterations());
  const auto lineBytes =
      static_cast<double>(RequestBytes(*bench.reader) + bench.reader->ReplyBytesSent());
  state.counters["cpu_ms"] = cpuMs / iterations;
  state.counters["late_wakeups_ms"] = bench.clock.overshoot.count() / iterations;
  state.counters["floor_ms"] = static_cast<double>(floor.count());
  state.counters["wire_ms"] = lineBytes * kByteMs / iterations;
  state.counters["early"] = replyWait == ReplyWait::kEarly ? 1 : 0;
  state.counters["signals"] = bench.reader->SignalCount() / iterations;
}

void BM_NoCardCycle_FixedWaits(benchmark::State& state) {
  RunCycles(state, false, kNoCardFloor, ReplyWait::kFixed);
}
void BM_NoCardCycle_EarlyReplies(benchmark::State& state) {
  RunCycles(state, false, kNoCardFloor, ReplyWait::kEarly);
}
void BM_DeliveredCardCycle_FixedWaits(benchmark::State& state) {
  RunCycles(state, true, kDeliveredCardFloor, ReplyWait::kFixed);
}
void BM_DeliveredCardCycle_EarlyReplies(benchmark::State& state) {
  RunCycles(state, true, kDeliveredCardFloor, ReplyWait::kEarly);
}

// scripts/bench prints each repetition's ratio (to floor_ms, or to wire_ms for early replies) and
// the goals.
BENCHMARK(BM_NoCardCycle_FixedWaits)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(20);
BENCHMARK(BM_NoCardCycle_EarlyReplies)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(20);
BENCHMARK(BM_DeliveredCardCycle_FixedWaits)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_DeliveredCardCycle_EarlyReplies)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
