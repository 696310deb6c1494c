#include "simulated_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "serial_settings.h"

namespace cardwedge::sim {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

const char* CommandName(std::uint8_t command) {
  switch (static_cast<ReaderCommand>(command)) {
    case ReaderCommand::kCardSerial:
      return "card serial";
    case ReaderCommand::kSectorAccess:
      return "sector access";
    case ReaderCommand::kBlockRead:
      return "block read";
    case ReaderCommand::kSignal:
      return "signal (beep)";
    case ReaderCommand::kCycleEnd:
      return "cycle end";
  }
  return "unknown command";
}

constexpr char kStopRequest = 's';
constexpr auto kRequestGatherTime = std::chrono::microseconds(500);
constexpr char kVanishRequest = 'v';

}  // namespace

SimulatedReader::SimulatedReader(std::filesystem::path link, LogSink log)
    : link_(std::move(link)), log_(std::move(log)) {
  master_.Reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master_.Valid()) ThrowErrno("posix_openpt");
  if (::grantpt(master_.Get()) != 0 || ::unlockpt(master_.Get()) != 0) ThrowErrno("unlockpt");
  char name[128];
  if (::ptsname_r(master_.Get(), name, sizeof name) != 0) ThrowErrno("ptsname");
  devicePath_ = name;

  slave_.Reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave_.Valid()) ThrowErrno(std::string("open ") + name);
  // Raw from the start: an echoing terminal would send our own replies back to us.
  termios tty{};
  if (::tcgetattr(slave_.Get(), &tty) != 0) ThrowErrno("tcgetattr");
  ::cfmakeraw(&tty);
  if (::tcsetattr(slave_.Get(), TCSANOW, &tty) != 0) ThrowErrno("tcsetattr");

  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) ThrowErrno("pipe2");
  wakeReader_.Reset(wake[0]);
  wakeWriter_.Reset(wake[1]);

  if (!link_.empty()) {
    std::filesystem::create_directories(link_.parent_path());
    std::filesystem::remove(link_);
    std::filesystem::create_symlink(devicePath_, link_);
  }
  thread_ = std::thread(&SimulatedReader::Serve, this);
}

// A real reader answers in its own time, whatever load the computer is under; a busy machine must
// not make the simulated one late past the program's fixed reply wait, where the test is not
// about timing. Real-time scheduling (lowest priority) where the user may ask for it, as root may;
// otherwise it runs as it is. It only ever sleeps or waits between its short bursts of work.
void SimulatedReader::KeepUpLikeADevice() {
  sched_param priority = {};
  priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
  [[maybe_unused]] const int refused = pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
}

SimulatedReader::~SimulatedReader() {
  Wake(kStopRequest);
  thread_.join();
  RemoveLink();
}

std::filesystem::path SimulatedReader::VanishedDevicePath() const {
  return devicePath_.string() + "-vanished";
}

void SimulatedReader::RemoveLink() const {
  std::error_code ignored;
  if (link_.empty()) return;
  const std::filesystem::path target = std::filesystem::read_symlink(link_, ignored);
  if (target == devicePath_ || target == VanishedDevicePath()) {
    std::filesystem::remove(link_, ignored);
  }
}

// The link stays, as the mapping of a pulled-out USB reader does, but leads to no device: the
// closed terminal's number is free for the next pseudo-terminal anyone opens, and the link would
// lead there. Replaced by a rename, so that it is never missing: a missing mapping means ttyS.
void SimulatedReader::LeaveLinkDangling() const {
  std::error_code ignored;
  if (link_.empty() || std::filesystem::read_symlink(link_, ignored) != devicePath_) return;
  std::filesystem::path replacement = link_;
  replacement += ".vanishing";
  std::filesystem::remove(replacement, ignored);
  std::filesystem::create_symlink(VanishedDevicePath(), replacement, ignored);
  std::filesystem::rename(replacement, link_, ignored);
}

void SimulatedReader::Lay(const Card& card) {
  std::lock_guard lock(mutex_);
  model_.Lay(card);
  if (log_) log_("card laid, serial " + HexBytes({card.serial.begin(), card.serial.end()}));
}

void SimulatedReader::Lift() {
  std::lock_guard lock(mutex_);
  model_.Lift();
  if (log_) log_("card lifted");
}

void SimulatedReader::SetFaults(ReaderFaults faults) {
  bool goneAlready = false;
  {
    std::lock_guard lock(mutex_);
    model_.SetFaults(std::move(faults));
    goneAlready = model_.ShouldVanish();
  }
  // A device to vanish after no more frames than it has had (none, say) is gone at once, not at
  // the next frame: a program then finds no device to open.
  if (goneAlready) Vanish();
}

std::vector<ReceivedFrame> SimulatedReader::Frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

std::size_t SimulatedReader::ReplyBytesSent() const {
  std::lock_guard lock(mutex_);
  return replyBytesSent_;
}

int SimulatedReader::SignalCount() const {
  std::lock_guard lock(mutex_);
  return model_.SignalCount();
}

void SimulatedReader::Wake(char request) {
  if (::write(wakeWriter_.Get(), &request, 1) != 1) std::terminate();
}

// The device is closed on the serving thread only, so that no descriptor is closed under its poll
// and reused meanwhile.
void SimulatedReader::Vanish() {
  Wake(kVanishRequest);
  std::unique_lock lock(mutex_);
  vanished_.wait(lock, [this] { return !master_.Valid(); });
}

bool SimulatedReader::Vanished() const {
  std::lock_guard lock(mutex_);
  return !master_.Valid();
}

void SimulatedReader::CloseDevice() {
  if (!master_.Valid()) return;
  LeaveLinkDangling();
  slave_.Reset();
  master_.Reset();
  vanished_.notify_all();
  if (log_) log_("device vanished");
}

void SimulatedReader::Serve() {
  KeepUpLikeADevice();
  FrameParser parser;
  for (;;) {
    int master = -1;
    {
      std::lock_guard lock(mutex_);
      master = master_.Get();
    }
    // Without a device only requests are served: poll ignores descriptor -1.
    pollfd watched[2] = {{wakeReader_.Get(), POLLIN, 0}, {master, POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0 && errno != EINTR) return;
    if (watched[0].revents & POLLIN) {
      char request = kStopRequest;
      if (::read(wakeReader_.Get(), &request, 1) != 1 || request == kStopRequest) return;
      std::lock_guard lock(mutex_);
      CloseDevice();
      continue;
    }
    if (!(watched[1].revents & POLLIN)) continue;
    const auto seen = std::chrono::steady_clock::now();
    // Take a request whole rather than byte by byte, as a reader's UART buffer does: a wake-up per
    // byte would cost the writing program more than the exchange itself.
    std::this_thread::sleep_for(kRequestGatherTime);

    std::uint8_t bytes[256];
    const ssize_t got = ::read(master, bytes, sizeof bytes);
    if (got <= 0) continue;
    for (ssize_t i = 0; i < got; ++i) {
      if (std::optional<ReceivedFrame> frame = parser.Feed(bytes[i])) Answer(*frame, seen);
    }
  }
}

void SimulatedReader::Answer(const ReceivedFrame& frame,
                             std::chrono::steady_clock::time_point seen) {
  std::vector<std::uint8_t> reply;
  std::chrono::milliseconds delay{};
  int baud = 0;
  {
    std::lock_guard lock(mutex_);
    if (!master_.Valid()) return;
    frames_.push_back(frame);
    reply = model_.Respond(frame);
    delay = model_.Faults().replyDelay;
    baud = model_.Faults().baud;
    if (log_) {
      log_(std::string("<- ") + HexBytes(frame.raw) + "  " + CommandName(frame.command) +
           (frame.valid ? "" : " (malformed, ignored)"));
    }
    if (model_.ShouldVanish()) {
      CloseDevice();
      return;
    }
  }
  if (reply.empty()) return;

  // At a line speed each byte is in only once its ten bits have crossed the wire: the request's
  // bytes before the reader can answer, then each byte of the reply.
  const std::size_t burst = baud > 0 ? 1 : reply.size();
  const auto byteTime = baud > 0 ? ByteTime({.baud = baud}) : std::chrono::nanoseconds(0);
  if (baud > 0) {
    std::this_thread::sleep_until(seen + byteTime * static_cast<long long>(frame.raw.size()));
  }
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t sent = 0; sent < reply.size(); sent += burst) {
    if (baud > 0)
      std::this_thread::sleep_until(start + byteTime * static_cast<long long>(sent + 1));
    std::lock_guard lock(mutex_);
    if (!master_.Valid()) return;
    if (::write(master_.Get(), reply.data() + sent, burst) != static_cast<ssize_t>(burst)) {
      if (log_) log_(std::string("reply not written: ") + std::strerror(errno));
      return;
    }
    replyBytesSent_ += burst;
  }
  if (log_) {
    std::lock_guard lock(mutex_);
    log_("-> " + HexBytes(reply));
  }
}

}  // namespace cardwedge::sim
