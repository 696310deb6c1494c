#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace cardwedge {

// Raised when the desktop refuses delivery, e.g. a clipboard held open by another program.
class DesktopError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How long delivery waits, on every desktop, for another application to come in front after
// minimising, and for it to fetch the paste after the Ctrl+V. Both take milliseconds where they
// happen at all (the focus moves within 0.1 to 30 ms of iconifying under openbox, activation on
// Windows within a few; a receiver fetches within a few of the Ctrl+V); past the bound the keys
// would reach nobody, or the application in front did not paste (a terminal, a dialog it opened).
inline constexpr std::chrono::milliseconds kDeliveryStepBound{500};

// Why a delivery stops when no other application is in front after minimising.
inline constexpr char kNoApplicationInFront[] = "no application in front to receive the card";
// Why a delivery stops when the application in front never fetched the pasted text: the Enter
// would submit nothing, or reach a dialog the paste opened.
inline constexpr char kPasteNotTaken[] =
    "the application in front did not take the card from the clipboard (a terminal pastes with "
    "Ctrl+Shift+V)";
// What a delivery notes when a clipboard manager took the text over before the receiver fetched
// it from us: the manager serves the receiver in our place, and nothing tells whether it did.
inline constexpr char kCardTypedUnconfirmed[] =
    "card typed unconfirmed: another program (a clipboard manager?) took the clipboard over, so "
    "whether the application in front took the card cannot be told";

// Windows virtual-key codes of the keys that delivery types.
inline constexpr std::uint8_t kVirtualKeyControl = 0x11;
inline constexpr std::uint8_t kVirtualKeyV = 0x56;
inline constexpr std::uint8_t kVirtualKeyReturn = 0x0D;

struct KeyEvent {
  std::uint8_t virtualKey;
  bool keyUp;

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// The desktop at delivery: how a card text reaches the application in the foreground. The swipe
// cycle calls the steps in this order: SetClipboardText, MinimiseApplication,
// WaitForOtherApplicationInFront, the Ctrl+V key events, WaitForPasteTaken, the Enter key events.
// Backends per platform (delivery/); a recording one in the tests and a standard-output one in
// the command-line tool.
class Desktop {
 public:
  virtual ~Desktop() = default;

  // Puts the card text (single-byte text in code page 936, no zero byte) on the clipboard.
  virtual void SetClipboardText(std::string_view cardText) = 0;
  // Minimises the whole application; does nothing when it is minimised already.
  virtual void MinimiseApplication() = 0;
  // Returns once another application's window is in front to receive the keys; raises
  // DesktopError (kNoApplicationInFront) when none is about half a second after minimising, so
  // that no key goes out and the card is not reported to the reader as delivered.
  virtual void WaitForOtherApplicationInFront() = 0;
  // Injects one key event into the system's input stream, without waiting.
  virtual void SendKeyEvent(KeyEvent event) = 0;
  // Returns once the receiver has taken the pasted text (bounded), where the desktop can see who
  // fetched it (X11, Wayland, Windows); elsewhere does nothing. Raises DesktopError
  // (kPasteNotTaken) where the desktop can tell that nobody took it, so that no Enter goes out
  // and the card is not reported to the reader as delivered.
  virtual void WaitForPasteTaken() = 0;
};

}  // namespace cardwedge
