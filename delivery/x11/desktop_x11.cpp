#include "desktop_x11.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <optional>
#include <thread>

#include "clipboard_owner_x11.h"
#include "code_page_936.h"
#include "diagnostic_line.h"
#include "motif_hints.h"
#include "poll_until.h"
#include "x_display.h"
#include "x_error_trap.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;

constexpr auto kFocusPoll = 1ms;
// Time for receivers to take in a keymap change before a key that needs it.
constexpr auto kKeymapSettle = 100ms;

// The first 32-bit item of a window property, if it has one of that type.
std::optional<long> FirstItemOf(Display* display, Window window, Atom property, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::optional<long> item;
  if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && count >= 1 && format == 32) {
    item = *reinterpret_cast<long*>(data);
  }
  if (data != nullptr) XFree(data);
  return item;
}

Window WindowManagerWindow(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  return static_cast<Window>(
      FirstItemOf(display, DefaultRootWindow(display), check, XA_WINDOW).value_or(None));
}

bool IsIconic(Display* display, Window window) {
  const Atom wmState = XInternAtom(display, "WM_STATE", False);
  return FirstItemOf(display, window, wmState, wmState) == IconicState;
}

// The keyboard map as the server holds it now. Xlib's own copy misses a new layout that keeps
// the keycodes (setxkbmap ru after us): it hears only of keycode and device changes.
class CurrentKeyboardMap {
 public:
  explicit CurrentKeyboardMap(Display* display) {
    XDisplayKeycodes(display, &minCode_, &maxCode_);
    symbols_ = XGetKeyboardMapping(display, static_cast<KeyCode>(minCode_), maxCode_ - minCode_ + 1,
                                   &perCode_);
  }
  ~CurrentKeyboardMap() {
    if (symbols_ != nullptr) XFree(symbols_);
  }
  CurrentKeyboardMap(const CurrentKeyboardMap&) = delete;
  CurrentKeyboardMap& operator=(const CurrentKeyboardMap&) = delete;

  // The keycode with that symbol in the lowest column (the plain key before the shifted one, as
  // XKeysymToKeycode has it), or 0.
  KeyCode Find(KeySym keysym) const {
    for (int column = 0; column < perCode_; ++column) {
      for (int code = minCode_; code <= maxCode_; ++code) {
        if (Symbol(code, column) == keysym) return static_cast<KeyCode>(code);
      }
    }
    return 0;
  }

  // The highest keycode without any symbol, or 0.
  KeyCode Spare() const {
    for (int code = maxCode_; code >= minCode_; --code) {
      bool empty = true;
      for (int column = 0; column < perCode_; ++column) {
        if (Symbol(code, column) != NoSymbol) empty = false;
      }
      if (empty) return static_cast<KeyCode>(code);
    }
    return 0;
  }

 private:
  KeySym Symbol(int code, int column) const {
    return symbols_ == nullptr ? NoSymbol : symbols_[(code - minCode_) * perCode_ + column];
  }

  int minCode_ = 0;
  int maxCode_ = 0;
  int perCode_ = 0;
  KeySym* symbols_ = nullptr;
};

}  // namespace

void DesktopX11::InitialiseThreads() {
  XInitThreads();
}

DesktopX11::DesktopX11(
    std::function<std::vector<ApplicationWindows::NativeId>()> applicationWindows,
    std::ostream* diagnostics)
    : applicationWindows_(std::move(applicationWindows)),
      diagnostics_(diagnostics),
      display_(OpenXDisplay()) {
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display_.get(), &event, &error, &major, &minor)) {
    throw DesktopError("the X server has no XTEST extension, so keys cannot be typed");
  }
  {
    // The window manager's check window may be stale, left by one that has gone.
    XErrorTrap trap(display_.get());
    windowManagerWindow_ = WindowManagerWindow(display_.get());
    if (trap.Caught()) windowManagerWindow_ = None;
  }
  clipboard_ = std::make_unique<ClipboardOwnerX11>();
  try {
    KeyCodeForV();
  } catch (const DesktopError&) {
    // No spare keycode: the first delivery raises this again, where the operator sees it.
  }
}

DesktopX11::~DesktopX11() {
  clipboard_.reset();
  RestoreBorrowedKeyCode();
}

void DesktopX11::SetClipboardText(std::string_view cardText) {
  KeyCodeForV();  // binds one now if the layout has changed, so that it settles before the paste
  clipboard_->Offer(CodePage936ToUtf8(cardText));
}

void DesktopX11::MinimiseApplication() {
  Display* display = display_.get();
  XErrorTrap trap(display);  // a window of ours may close meanwhile
  const int screen = DefaultScreen(display);
  for (Window window : applicationWindows_()) {
    if (IsIconic(display, window)) continue;
    // The window manager takes in the new hints before the request: it reads its events in order.
    AllowMinimising(display, window);
    XIconifyWindow(display, window, screen);
  }
}

bool DesktopX11::IsOurs(Window window,
                        const std::vector<ApplicationWindows::NativeId>& ours) const {
  // The focus may rest on a child of one of our top-level windows.
  while (window != None) {
    for (Window own : ours) {
      if (window == own) return true;
    }
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_.get(), window, &root, &parent, &children, &count)) return false;
    if (children != nullptr) XFree(children);
    if (parent == root) return false;
    window = parent;
  }
  return false;
}

Window DesktopX11::FocusOfOtherApplication() const {
  Display* display = display_.get();
  // The focused window may vanish while we walk up from it.
  XErrorTrap trap(display);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(display) ||
      focus == windowManagerWindow_) {
    return None;
  }
  const bool ours = IsOurs(focus, applicationWindows_());
  return ours || trap.Caught() ? None : focus;
}

// Keys sent straight after iconifying can land in our own window or nowhere: wait until the
// window manager has given the focus to another application.
void DesktopX11::WaitForOtherApplicationInFront() {
  // Keys now would reach nobody, or ourselves: the card is not delivered, and must not be
  // reported to the reader as if it were.
  Window focus = None;
  if (!PollUntil(
          clock_, [&] { return (focus = FocusOfOtherApplication()) != None; }, kDeliveryStepBound,
          kFocusPoll)) {
    throw DesktopError(kNoApplicationInFront);
  }
  {
    XErrorTrap trap(display_.get());  // the receiver may close its window meanwhile
    receiver_ = ApplicationOf(display_.get(), focus);
  }
  std::this_thread::sleep_until(keymapSettledAt_);
  servedBeforePaste_ = clipboard_->TextRequestsServed();
}

void DesktopX11::WaitForPasteTaken() {
  if (clipboard_->WaitForTextServedTo(receiver_, servedBeforePaste_, kDeliveryStepBound)) return;
  if (clipboard_->Owning()) throw DesktopError(kPasteNotTaken);
  // A clipboard manager that takes every new text over serves the receiver in our place, and
  // nothing tells us whether it did: go on as the focus suggests, and say so.
  if (diagnostics_ != nullptr) {
    WriteDiagnosticLine(*diagnostics_, kCardTypedUnconfirmed);
  }
}

unsigned char DesktopX11::KeyCodeFor(std::uint8_t virtualKey) {
  switch (virtualKey) {
    case kVirtualKeyControl:
      return CurrentKeyboardMap(display_.get()).Find(XK_Control_L);
    case kVirtualKeyV:
      return KeyCodeForV();
    case kVirtualKeyReturn:
      return CurrentKeyboardMap(display_.get()).Find(XK_Return);
    default:
      throw DesktopError("no key for virtual key " + std::to_string(virtualKey));
  }
}

// WORKAROUND: a layout without a 'v' (Russian alone, say) has no keycode for it; as xdotool
// does, bind it to a keycode that has no symbol. Receivers take in a keymap change only when
// their event loop comes to its notification: Tk looks a key press up before it gets there when
// both arrive together, and sees no symbol. So the binding is made as early as possible (at
// start, or when a delivery finds that the layout has changed), the first key waits until it has
// settled, and it stays until we exit.
unsigned char DesktopX11::KeyCodeForV() {
  const CurrentKeyboardMap map(display_.get());
  if (const KeyCode code = map.Find(XK_v); code != 0) return code;
  const KeyCode spare = map.Spare();
  if (spare == 0) throw DesktopError("no free keycode to type 'v' with");
  KeySym binding[2] = {XK_v, XK_V};
  XChangeKeyboardMapping(display_.get(), spare, 2, binding, 1);
  XSync(display_.get(), False);
  borrowedKeyCode_ = spare;
  keymapSettledAt_ = std::chrono::steady_clock::now() + kKeymapSettle;
  return spare;
}

void DesktopX11::RestoreBorrowedKeyCode() {
  if (borrowedKeyCode_ == 0) return;
  // A new layout loaded since then has replaced our binding; the keycode is no longer ours.
  int perCode = 0;
  KeySym* bound = XGetKeyboardMapping(display_.get(), borrowedKeyCode_, 1, &perCode);
  const bool stillOurs = bound != nullptr && perCode >= 2 && bound[0] == XK_v && bound[1] == XK_V;
  if (bound != nullptr) XFree(bound);
  if (stillOurs) {
    KeySym nothing[1] = {NoSymbol};
    XChangeKeyboardMapping(display_.get(), borrowedKeyCode_, 1, nothing, 1);
    XSync(display_.get(), False);
  }
  borrowedKeyCode_ = 0;
}

void DesktopX11::SendKeyEvent(KeyEvent event) {
  XTestFakeKeyEvent(display_.get(), KeyCodeFor(event.virtualKey), event.keyUp ? False : True,
                    CurrentTime);
  XSync(display_.get(), False);
}

}  // namespace cardwedge
