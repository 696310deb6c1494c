/*
 * Runs one Wayland connection that a caller's thread and a private dispatch thread share under a
 * single lock. The constructor lists the globals and binds the seat on the caller's thread, then
 * starts the dispatcher, which reads events, runs their handlers and serves the watch's files.
 * Callers queue requests, flush them and sleep on the condition variable, which the dispatcher
 * signals after each round of handlers. Once `broken_` is set it stays set, which ends such waits
 * early.
 */
#include "wayland_connection.h"

#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "desktop.h"

namespace cardwedge {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kSetupBound{3000};
constexpr std::chrono::milliseconds kClosingBound{1000};

// Rounds up, so 0.4 ms left polls for 1 ms instead of spinning on 0. A passed deadline gives 0,
// never the negative value that poll takes as endless.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

void OnSyncDone(void* data, wl_callback*, std::uint32_t) {
  *static_cast<bool*>(data) = true;
}
// libwayland keeps the pointer to a listener, not a copy, so listeners need static storage.
const wl_callback_listener kSyncListener{&OnSyncDone};

}  // namespace

void WaylandConnection::OnGlobal(void* data, wl_registry*, std::uint32_t name,
                                 const char* interface, std::uint32_t version) {
  // The first of a kind is kept: the first seat is the user's seat on sway.
  static_cast<WaylandConnection*>(data)->globals_.try_emplace(interface, Global{name, version});
}

void WaylandConnection::OnGlobalRemove(void*, wl_registry*, std::uint32_t) {
  // A seat that goes shows up on the objects bound to it (a finished data device).
}

WaylandConnection::WaylandConnection()
    : display_(wl_display_connect(nullptr), &wl_display_disconnect) {
  if (!display_) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    throw DesktopError(std::string("cannot connect to the Wayland compositor (WAYLAND_DISPLAY=") +
                       (name != nullptr ? name : "unset") + "): " + std::strerror(errno));
  }
  static const wl_registry_listener registryListener{&OnGlobal, &OnGlobalRemove};
  registry_ = {wl_display_get_registry(display_.get()), &wl_registry_destroy};
  wl_registry_add_listener(registry_.Get(), &registryListener, this);
  FirstRoundtrip();

  const std::optional<Global> seat = FindGlobal(wl_seat_interface.name);
  if (!seat) throw DesktopError("the compositor offers no seat (wl_seat)");
  seat_ = {static_cast<wl_seat*>(Bind(*seat, wl_seat_interface, 1)), &wl_seat_destroy};

  // The thread starts last: it polls this eventfd, and everything above ran without the lock
  // because no second thread existed yet.
  wakeFd_.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wakeFd_.Valid()) throw DesktopError(std::string("eventfd: ") + std::strerror(errno));
  dispatcher_ = std::thread(&WaylandConnection::DispatchLoop, this);
}

WaylandConnection::~WaylandConnection() {
  {
    // The lock must be released before the join, because the dispatcher has to retake it after
    // poll in order to leave its loop.
    auto lock = Lock();
    try {
      if (!broken_) Sync(lock, kClosingBound, "closing");
    } catch (const DesktopError&) {
      // Nothing more to deliver on a connection that broke or stopped answering.
    }
  }
  const std::uint64_t one = 1;
  if (::write(wakeFd_.Get(), &one, sizeof one) < 0) {
    // eventfd writes only fail on overflow; the thread also stops on a broken connection.
  }
  dispatcher_.join();
  seat_.Reset();
  registry_.Reset();
  wl_display_flush(display_.get());
}

std::optional<WaylandConnection::Global> WaylandConnection::FindGlobal(
    std::string_view interface) const {
  const auto found = globals_.find(interface);
  if (found == globals_.end()) return std::nullopt;
  return found->second;
}

// A seat announced at version 7 and bound with `highestKnown` 1 is bound at 1, so the compositor
// sends no events newer than the listeners know.
void* WaylandConnection::Bind(const Global& global, const wl_interface& interface,
                              std::uint32_t highestKnown) {
  return wl_registry_bind(registry_.Get(), global.name, &interface,
                          std::min(global.version, highestKnown));
}

std::string WaylandConnection::ErrorText() const {
  const int error = wl_display_get_error(display_.get());
  // EPROTO alone would only read "Protocol error"; the code, interface and object id tell which
  // request was refused.
  if (error == EPROTO) {
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display_.get(), &interface, &id);
    return "the compositor reported protocol error " + std::to_string(code) + " on " +
           (interface != nullptr ? interface->name : "?") + "@" + std::to_string(id);
  }
  if (error != 0) return std::string("connection to the compositor lost: ") + std::strerror(error);
  return "connection to the compositor lost";
}

void WaylandConnection::ThrowIfBroken(const char* step) {
  if (broken_ || wl_display_get_error(display_.get()) != 0) {
    broken_ = true;
    throw DesktopError(std::string(step) + ": " + ErrorText());
  }
}

void WaylandConnection::Flush(const char* step) {
  // EAGAIN means the socket is full: the rest stays queued in libwayland and goes out with a later
  // flush.
  if (wl_display_flush(display_.get()) < 0 && errno != EAGAIN) {
    broken_ = true;
    throw DesktopError(std::string(step) + ": " + ErrorText());
  }
}

// The compositor handles requests in order, so the callback's answer proves that the earlier ones
// were processed. The dispatch thread delivers that answer while the wait has released the lock,
// so calling this from an event handler would only time out.
void WaylandConnection::Sync(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds bound,
                             const char* step) {
  // Declared before the callback and so destroyed after it: on a timeout the proxy goes first,
  // with the lock held, and no late answer can write to a dead variable.
  bool done = false;
  // The listener is attached before the flush, and dispatching needs the lock, so the answer
  // cannot be dispatched before `done` is wired up.
  WaylandProxy<wl_callback> callback(wl_display_sync(display_.get()), &wl_callback_destroy);
  wl_callback_add_listener(callback.Get(), &kSyncListener, &done);
  Flush(step);
  if (!WaitUntil(lock, bound, [&] { return done; })) {
    // A false result means a break or a timeout; a break is reported first, with its own cause.
    ThrowIfBroken(step);
    throw DesktopError(std::string(step) + ": the compositor did not answer within " +
                       std::to_string(bound.count()) + " ms");
  }
}

// A bounded wl_display_roundtrip, before the dispatch thread runs: a compositor that does not
// answer must not hang the program's start.
void WaylandConnection::FirstRoundtrip() {
  constexpr char kStep[] = "listing the compositor's globals";
  wl_display* display = display_.get();
  bool done = false;
  WaylandProxy<wl_callback> callback(wl_display_sync(display), &wl_callback_destroy);
  wl_callback_add_listener(callback.Get(), &kSyncListener, &done);
  const auto deadline = Clock::now() + kSetupBound;
  for (;;) {
    if (wl_display_dispatch_pending(display) < 0) {
      throw DesktopError(std::string(kStep) + ": " + ErrorText());
    }
    // The registry was requested before this callback and answers keep that order, so `globals_`
    // now holds the whole initial list.
    if (done) return;
    // Non-zero means that events are already queued and must be dispatched first. After a zero,
    // each path must either read or cancel, or later reads would block.
    if (wl_display_prepare_read(display) != 0) continue;
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display);
      throw DesktopError(std::string(kStep) + ": " + ErrorText());
    }
    pollfd connection{wl_display_get_fd(display), POLLIN, 0};
    // The time left is recomputed on each pass, so signals and unrelated events cannot stretch the
    // bound.
    const int ready = poll(&connection, 1, RemainingMs(deadline));
    if (ready <= 0) {
      wl_display_cancel_read(display);
      if (ready < 0 && errno == EINTR) continue;
      throw DesktopError(std::string(kStep) + ": the compositor did not answer within " +
                         std::to_string(kSetupBound.count()) + " ms");
    }
    if (wl_display_read_events(display) < 0) {
      throw DesktopError(std::string(kStep) + ": " + ErrorText());
    }
  }
}

void WaylandConnection::DispatchLoop() {
  // A receiver that closes its pipe early must cost an EPIPE, not the process.
  sigset_t pipeSet;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, nullptr);

  wl_display* display = display_.get();
  auto lock = Lock();
  for (;;) {
    if (wl_display_dispatch_pending(display) < 0) break;
    // The handlers may have met a waiter's condition, so waiters are woken before this thread
    // sleeps again.
    changed_.notify_all();
    if (wl_display_prepare_read(display) != 0) continue;
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display);
      break;
    }

    // Rebuilt on each pass: the connection stays at index 0 and the wake file at 1, so the watch's
    // files start at 2.
    std::vector<pollfd> files{{wl_display_get_fd(display), POLLIN, 0}, {wakeFd_.Get(), POLLIN, 0}};
    int timeoutMs = -1;
    if (watch_ != nullptr) watch_->AddFiles(files, timeoutMs);

    // Callers can take the lock and send requests during the poll; the prepared read stays pending
    // meanwhile.
    lock.unlock();
    const int ready = poll(files.data(), files.size(), timeoutMs);
    // Saved because taking the lock may change errno.
    const int pollErrno = errno;
    lock.lock();

    if ((ready < 0 && pollErrno != EINTR) || files[1].revents != 0) {
      wl_display_cancel_read(display);
      break;
    }
    // Input is read before a hangup counts, so the compositor's last events, such as a protocol
    // error, are not lost.
    if ((files[0].revents & POLLIN) != 0) {
      if (wl_display_read_events(display) < 0) break;
    } else {
      wl_display_cancel_read(display);
      if ((files[0].revents & (POLLERR | POLLHUP)) != 0) break;
    }
    // Also called after a timeout, with every `revents` zero, so that the watch can act on passed
    // deadlines.
    if (watch_ != nullptr) watch_->FilesReady(std::span(files).subspan(2));
    changed_.notify_all();
  }
  if (wl_display_get_error(display) != 0) broken_ = true;
  // An ordinary close ends here too, so a watch that is still set is told then as well.
  if (watch_ != nullptr) watch_->ConnectionLost();
  changed_.notify_all();
}

long WaylandConnection::CompositorProcess() const {
  ucred peer{};
  socklen_t size = sizeof peer;
  // The kernel gives pid 0 for a peer outside this process's pid namespace, which counts as
  // unknown.
  if (getsockopt(wl_display_get_fd(display_.get()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
      peer.pid <= 0) {
    return -1;
  }
  return peer.pid;
}

}  // namespace cardwedge
