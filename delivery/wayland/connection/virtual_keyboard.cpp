#include "virtual_keyboard.h"

#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "desktop.h"
#include "unique_fd.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace cardwedge {
namespace {

constexpr std::chrono::milliseconds kSetupBound{3000};

std::uint32_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

}  // namespace

VirtualKeyboard::VirtualKeyboard(std::shared_ptr<WaylandConnection> connection)
    : connection_(std::move(connection)) {
  auto lock = connection_->Lock();
  const auto manager = connection_->FindGlobal(zwp_virtual_keyboard_manager_v1_interface.name);
  if (!manager) {
    throw DesktopError(
        "the compositor offers no virtual keyboard (zwp_virtual_keyboard_manager_v1)");
  }
  manager_ = {static_cast<zwp_virtual_keyboard_manager_v1*>(
                  connection_->Bind(*manager, zwp_virtual_keyboard_manager_v1_interface, 1)),
              &zwp_virtual_keyboard_manager_v1_destroy};
  // One keyboard for the program's run: the first keys of a fresh one are lost.
  keyboard_ = {
      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager_.Get(), connection_->Seat()),
      &zwp_virtual_keyboard_v1_destroy};
  UploadKeymap();
  // A compositor that refuses the keyboard (sway: to an unprivileged client) says so here.
  connection_->Sync(lock, kSetupBound, "creating the virtual keyboard");
  created_ = std::chrono::steady_clock::now();
}

VirtualKeyboard::~VirtualKeyboard() {
  auto lock = connection_->Lock();
  keyboard_.Reset();
  manager_.Reset();
}

// Compositors expect a complete xkb keymap from a virtual keyboard; a plain US pc105 map gives
// Ctrl, V and Enter their usual meaning for every client.
void VirtualKeyboard::UploadKeymap() {
  std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
      xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), &xkb_context_unref);
  if (!context) throw DesktopError("xkbcommon: cannot create a context");
  xkb_rule_names names{};
  names.rules = "evdev";
  names.model = "pc105";
  names.layout = "us";
  names.variant = "";
  names.options = "";
  std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
      xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS),
      &xkb_keymap_unref);
  if (!keymap) {
    throw DesktopError("xkbcommon: cannot compile the evdev/pc105/us keymap (xkb-data missing?)");
  }
  const xkb_mod_index_t ctrl = xkb_keymap_mod_get_index(keymap.get(), XKB_MOD_NAME_CTRL);
  const xkb_mod_index_t shift = xkb_keymap_mod_get_index(keymap.get(), XKB_MOD_NAME_SHIFT);
  if (ctrl == XKB_MOD_INVALID || shift == XKB_MOD_INVALID) {
    throw DesktopError("xkbcommon: the keymap lacks Control or Shift");
  }
  ctrlMask_ = 1u << ctrl;
  shiftMask_ = 1u << shift;

  std::unique_ptr<char, decltype(&std::free)> text(
      xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1), &std::free);
  if (!text) throw DesktopError("xkbcommon: cannot serialise the keymap");
  // The compositor maps `size` bytes and expects the terminating NUL inside.
  const std::size_t size = std::strlen(text.get()) + 1;

  UniqueFd file(memfd_create("cardwedge-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!file.Valid()) throw DesktopError(std::string("memfd_create: ") + std::strerror(errno));
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(file.Get(), text.get() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw DesktopError(std::string("writing the keymap: ") + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
  // Sealed so that the compositor can trust the mapping not to change under it.
  fcntl(file.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  // libwayland duplicates the file while queuing the request, so ours may close.
  zwp_virtual_keyboard_v1_keymap(keyboard_.Get(), WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file.Get(),
                                 static_cast<std::uint32_t>(size));
}

void VirtualKeyboard::SendKey(std::uint32_t evdevCode, bool pressed) {
  std::this_thread::sleep_until(created_ + kSettle);
  auto lock = connection_->Lock();
  connection_->ThrowIfBroken("sending a key");
  zwp_virtual_keyboard_v1_key(
      keyboard_.Get(), NowMs(), evdevCode,
      pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  std::uint32_t mask = 0;
  if (evdevCode == KEY_LEFTCTRL || evdevCode == KEY_RIGHTCTRL) mask = ctrlMask_;
  if (evdevCode == KEY_LEFTSHIFT || evdevCode == KEY_RIGHTSHIFT) mask = shiftMask_;
  if (mask != 0) {
    depressedMods_ = pressed ? (depressedMods_ | mask) : (depressedMods_ & ~mask);
    zwp_virtual_keyboard_v1_modifiers(keyboard_.Get(), depressedMods_, 0, 0, 0);
  }
  connection_->Flush("sending a key");
}

}  // namespace cardwedge
