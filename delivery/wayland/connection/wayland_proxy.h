#pragma once

#include <utility>

namespace cardwedge {

// Owns one client-side Wayland object and sends its destructor request (or
// just frees the proxy) exactly once. T is a protocol type such as wl_seat.
template <class T>
class WaylandProxy {
 public:
  using Destroy = void (*)(T*);

  WaylandProxy() = default;
  WaylandProxy(T* proxy, Destroy destroy) : proxy_(proxy), destroy_(destroy) {}
  ~WaylandProxy() { Reset(); }

  WaylandProxy(const WaylandProxy&) = delete;
  WaylandProxy& operator=(const WaylandProxy&) = delete;
  WaylandProxy(WaylandProxy&& other) noexcept
      : proxy_(std::exchange(other.proxy_, nullptr)), destroy_(other.destroy_) {}
  WaylandProxy& operator=(WaylandProxy&& other) noexcept {
    if (this != &other) {
      Reset();
      proxy_ = std::exchange(other.proxy_, nullptr);
      destroy_ = other.destroy_;
    }
    return *this;
  }

  T* Get() const { return proxy_; }
  explicit operator bool() const { return proxy_ != nullptr; }
  void Reset() {
    if (proxy_ != nullptr && destroy_ != nullptr) destroy_(proxy_);
    proxy_ = nullptr;
  }

 private:
  T* proxy_ = nullptr;
  Destroy destroy_ = nullptr;
};

}  // namespace cardwedge
