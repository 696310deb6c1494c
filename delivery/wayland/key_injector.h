#pragma once

#include <cstdint>

namespace cardwedge {

// The evdev codes of the keys delivery types (linux/input-event-codes.h).
inline constexpr std::uint32_t kEvdevLeftCtrl = 29;
inline constexpr std::uint32_t kEvdevV = 47;
inline constexpr std::uint32_t kEvdevEnter = 28;

// One way to type on a Wayland desktop, where a client cannot inject keys of its own: a virtual
// keyboard, the compositor's remote-desktop interface, the desktop portal. Keys are evdev key
// positions (linux/input-event-codes.h), so that Ctrl+V stays paste under any layout.
class KeyInjector {
 public:
  virtual ~KeyInjector() = default;
  // Raises DesktopError when the key cannot be sent.
  virtual void SendKey(std::uint32_t evdevCode, bool pressed) = 0;
};

}  // namespace cardwedge
