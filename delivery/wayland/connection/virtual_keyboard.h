#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "key_injector.h"
#include "wayland_connection.h"

struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace cardwedge {

// Types into the focused window through a virtual keyboard (zwp_virtual_keyboard_v1) on the
// user's seat: sway, Hyprland, river and other wlroots compositors. One keyboard for the
// program's run, with a plain US keymap, so that Ctrl+V and Enter mean what they always do.
class VirtualKeyboard final : public KeyInjector {
 public:
  // A fresh virtual keyboard drops its first keys while the focused client is still binding it,
  // so keys wait until the keyboard is this old.
  static constexpr std::chrono::milliseconds kSettle{20};

  // Raises DesktopError when the compositor offers no virtual keyboard or refuses one.
  explicit VirtualKeyboard(std::shared_ptr<WaylandConnection> connection);
  ~VirtualKeyboard() override;
  VirtualKeyboard(const VirtualKeyboard&) = delete;
  VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

  // Presses or releases an evdev key; Ctrl and Shift also update the modifier state that the
  // compositor forwards, which is where clients read them.
  void SendKey(std::uint32_t evdevCode, bool pressed) override;

 private:
  void UploadKeymap();

  std::shared_ptr<WaylandConnection> connection_;
  WaylandProxy<zwp_virtual_keyboard_manager_v1> manager_;
  WaylandProxy<zwp_virtual_keyboard_v1> keyboard_;
  std::uint32_t ctrlMask_ = 0;
  std::uint32_t shiftMask_ = 0;
  std::uint32_t depressedMods_ = 0;
  std::chrono::steady_clock::time_point created_;
};

}  // namespace cardwedge
