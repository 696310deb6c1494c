#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "key_injector.h"
#include "text_clipboard.h"
#include "unique_fd.h"
#include "wayland_proxy.h"

struct wl_callback;
struct wl_display;
struct wl_proxy;
struct wl_registry;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace cardwedge {

// Types into the focused window and owns the clipboard on wlroots-based compositors (sway,
// Hyprland, river, ...) through the virtual keyboard and data control protocols, on a Wayland
// connection of its own. A private thread dispatches the connection, so clipboard requests are
// answered while the caller waits. The clipboard alone serves where the compositor offers data
// control but no virtual keyboard (KDE Plasma).
//
// Construction raises DesktopError, naming what is missing, when the compositor cannot be
// reached or lacks a protocol that was asked for.
class WlrootsSeat final : public TextClipboard, public KeyInjector {
 public:
  // Which data control protocol the compositor offered (ext is preferred).
  enum class DataControl { kExt, kWlr };

  // A fresh virtual keyboard drops its first keys while the focused client
  // is still binding it, so keys wait until the keyboard is this old.
  static constexpr std::chrono::milliseconds kKeyboardSettle{20};

  enum class Parts { kClipboardAndKeyboard, kClipboardOnly };

  explicit WlrootsSeat(Parts parts);
  ~WlrootsSeat() override;
  WlrootsSeat(const WlrootsSeat&) = delete;
  WlrootsSeat& operator=(const WlrootsSeat&) = delete;

  // Offers the text as the clipboard selection until someone else replaces it; raises
  // DesktopError when the compositor did not take the selection.
  void Offer(const std::string& utf8Text) override;

  // Number of text transfers written to a receiver so far.
  int TextRequestsServed() const override;

  // True once more than `served` transfers were written, false after `bound`.
  bool WaitForTextServedAfter(int served, std::chrono::milliseconds bound) const override;

  // Presses (pressed=true) or releases an evdev key (linux/input-event-codes.h).
  // Ctrl and Shift also update the modifier state the compositor forwards.
  void SendKey(std::uint32_t evdevCode, bool pressed) override;

 private:
  struct Source;

  struct PendingWrite {
    UniqueFd fd;
    std::string bytes;
    std::size_t written = 0;
    std::chrono::steady_clock::time_point deadline;
  };

  // Listener trampolines; instantiated for the ext and wlr object types.
  static void OnRegistryGlobal(void* data, wl_registry* registry, std::uint32_t name,
                               const char* interface, std::uint32_t version);
  static void OnRegistryGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
  static void OnSyncDone(void* data, wl_callback* callback, std::uint32_t serial);
  template <class Device, class OfferProxy>
  static void OnDataOffer(void* data, Device* device, OfferProxy* offer);
  template <class Device, class OfferProxy>
  static void OnSelection(void* data, Device* device, OfferProxy* offer);
  template <class Device, class OfferProxy>
  static void OnPrimarySelection(void* data, Device* device, OfferProxy* offer);
  template <class Device>
  static void OnFinished(void* data, Device* device);
  template <class SourceProxy>
  static void OnSend(void* data, SourceProxy* source, const char* mimeType, std::int32_t fd);
  template <class SourceProxy>
  static void OnCancelled(void* data, SourceProxy* source);
  static void AddDeviceListener(WlrootsSeat* self, wl_proxy* device, DataControl kind);
  static void AddSourceListener(WlrootsSeat* self, wl_proxy* source, DataControl kind);

  // Event handlers; they run on the dispatch thread with mutex_ held.
  void HandleDataOffer(wl_proxy* offer);
  void HandleSelection(wl_proxy* offer, bool primary);
  void HandleDeviceFinished();
  void HandleSourceSend(wl_proxy* source, const char* mimeType, int fd);
  void HandleSourceCancelled(wl_proxy* source);

  void Roundtrip(const char* step);
  void ThrowIfConnectionBroken(const char* step);
  void UploadKeymap();
  void DispatchLoop();
  bool SyncWithCompositor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds bound);
  void FlushLocked(const char* step);
  void ServeWrite(PendingWrite write);
  void ProgressPendingWrites(const std::vector<bool>& writable);
  std::string ConnectionErrorText() const;

  // Destroyed last: every proxy below belongs to this connection.
  std::unique_ptr<wl_display, void (*)(wl_display*)> display_;

  WaylandProxy<wl_registry> registry_;
  WaylandProxy<wl_seat> seat_;
  WaylandProxy<zwp_virtual_keyboard_manager_v1> keyboardManager_;
  WaylandProxy<zwp_virtual_keyboard_v1> keyboard_;
  WaylandProxy<wl_proxy> dataManager_;
  WaylandProxy<wl_proxy> dataDevice_;

  // Globals noticed during the first roundtrip.
  std::uint32_t seatName_ = 0;
  std::uint32_t keyboardManagerName_ = 0;
  std::uint32_t extManagerName_ = 0, extManagerVersion_ = 0;
  std::uint32_t wlrManagerName_ = 0, wlrManagerVersion_ = 0;
  DataControl dataControl_ = DataControl::kWlr;

  std::uint32_t ctrlMask_ = 0;
  std::uint32_t shiftMask_ = 0;
  std::uint32_t depressedMods_ = 0;
  std::chrono::steady_clock::time_point keyboardCreated_;

  // Everything below is shared with the dispatch thread and guarded by mutex_.
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<wl_proxy*, std::unique_ptr<Source>> sources_;
  wl_proxy* currentOffer_ = nullptr;
  wl_proxy* currentPrimaryOffer_ = nullptr;
  std::vector<wl_proxy*> liveOffers_;  // offers of other clients' selections
  std::vector<PendingWrite> pendingWrites_;
  int selectionEvents_ = 0;
  int textServed_ = 0;
  bool deviceFinished_ = false;
  bool connectionBroken_ = false;

  UniqueFd wakeFd_;
  std::thread dispatcher_;
};

}  // namespace cardwedge
