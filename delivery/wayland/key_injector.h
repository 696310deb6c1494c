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
//
// The last two ask the desktop for a session, which the desktop may end at any time: the user
// stops it (GNOME's screen-sharing indicator), or the service behind it restarts (a portal
// backend). A session is opened only between cards, before the card's text goes on the
// clipboard: under GNOME a receiver pasted the previous card's text when the session was opened
// between the clipboard change and the Ctrl+V.
class KeyInjector {
 public:
  virtual ~KeyInjector() = default;
  // Called at the start of each card's delivery. Opens a session when there is none. Raises
  // DesktopError naming the session when the desktop ended ours since the last card, once: the
  // card is not typed, and the next call opens a new session.
  virtual void PrepareSession() {}
  // Raises DesktopError when the key cannot be sent; never opens a session.
  virtual void SendKey(std::uint32_t evdevCode, bool pressed) = 0;
  // Ends the session after keys that may have gone nowhere (no receiver took the paste), so
  // that the next card opens a new one rather than type into a session that is dead.
  virtual void DropSession() {}
};

}  // namespace cardwedge
