#pragma once

#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "unique_fd.h"
#include "wayland_proxy.h"

struct wl_display;
struct wl_interface;
struct wl_registry;
struct wl_seat;

namespace cardwedge {

// Files besides the connection that its dispatch thread waits on: a clipboard's transfers to
// receivers, which must go on while the caller's thread is busy. Called on the dispatch thread
// with the connection's lock held.
class ConnectionWatch {
 public:
  virtual ~ConnectionWatch() = default;
  // Adds the files to wait on and lowers `timeoutMs` (-1: none) to the next deadline.
  virtual void AddFiles(std::vector<pollfd>& files, int& timeoutMs) = 0;
  // The files added last, with what poll found.
  virtual void FilesReady(std::span<const pollfd> files) = 0;
  // The connection is gone: nothing more will be dispatched.
  virtual void ConnectionLost() = 0;
};

// A Wayland connection of the program's own, shared by the protocol objects on it (the
// data-control clipboard, the virtual keyboard). It lists the compositor's globals and binds the
// user's seat at connection, then dispatches events on a private thread, so that a clipboard
// request is answered while the caller's thread waits. Event handlers run on that thread with the
// connection's lock held; every caller that touches the objects on the connection holds it too.
class WaylandConnection {
 public:
  struct Global {
    std::uint32_t name = 0;
    std::uint32_t version = 0;
  };

  // Raises DesktopError when the compositor cannot be reached, does not answer, or offers no seat.
  WaylandConnection();
  // Waits (bounded) until the compositor has processed every request: it drops unread requests of
  // a client that hangs up, among them the last keys.
  ~WaylandConnection();
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  std::unique_lock<std::mutex> Lock() const { return std::unique_lock(mutex_); }

  // The rest is called with the lock held.

  // The global the compositor announced under this interface name, if any.
  std::optional<Global> FindGlobal(std::string_view interface) const;
  // Binds a global at the lower of its version and `highestKnown`.
  void* Bind(const Global& global, const wl_interface& interface, std::uint32_t highestKnown);
  wl_seat* Seat() const { return seat_.Get(); }
  // The compositor's process id, as the socket tells; -1 where it cannot.
  long CompositorProcess() const;

  // Sends the queued requests; raises DesktopError, naming `step`, on a broken connection.
  void Flush(const char* step);
  // Raises DesktopError, naming `step`, when the connection is broken.
  void ThrowIfBroken(const char* step);
  // Sends the queued requests and waits until the compositor has answered them, at most `bound`;
  // raises DesktopError, naming `step`, when it did not or the connection broke.
  void Sync(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds bound, const char* step);
  // Waits until `done` holds or the connection breaks, at most `bound`; true when `done` holds.
  template <class Condition>
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds bound,
                 Condition done) const {
    changed_.wait_for(lock, bound, [&] { return done() || broken_; });
    return done();
  }
  // Lets the dispatch thread also wait on the watch's files; null to stop.
  void SetWatch(ConnectionWatch* watch) { watch_ = watch; }

 private:
  static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
  static void OnGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
  void FirstRoundtrip();
  void DispatchLoop();
  std::string ErrorText() const;

  // Closed last: every proxy belongs to it.
  std::unique_ptr<wl_display, void (*)(wl_display*)> display_;
  WaylandProxy<wl_registry> registry_;
  WaylandProxy<wl_seat> seat_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, Global, std::less<>> globals_;
  ConnectionWatch* watch_ = nullptr;
  bool broken_ = false;

  UniqueFd wakeFd_;
  std::thread dispatcher_;
};

}  // namespace cardwedge
