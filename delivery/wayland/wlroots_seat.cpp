/*
 * Puts text on the clipboard and types keys over one Wayland connection, through the compositor's
 * data control and, where asked for, its virtual keyboard. The constructor binds everything with
 * bounded round trips and only then starts a thread that dispatches events and writes the text
 * into the receivers' pipes. Callers and that thread share their state under mutex_, which the
 * thread gives up while it polls; callers wait on changed_ for what the handlers record. A fetch
 * of the text thus runs from Offer through HandleSourceSend and ServeWrite to the count that
 * WaitForTextServedAfter watches.
 */
#include "wlroots_seat.h"

#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "code_page_936.h"
#include "desktop.h"
#include "ext-data-control-v1-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

// The two data control families are the same protocol under two names: the
// code drives both through wl_proxy with one set of opcodes.
static_assert(EXT_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE ==
              ZWLR_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE);
// Only the ZWLR_ constants are used below, on ext objects too. Should an opcode differ between the
// families, the build stops here rather than send an ext object the wrong request.
static_assert(EXT_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE ==
              ZWLR_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE);
static_assert(EXT_DATA_CONTROL_MANAGER_V1_DESTROY == ZWLR_DATA_CONTROL_MANAGER_V1_DESTROY);
static_assert(EXT_DATA_CONTROL_DEVICE_V1_SET_SELECTION ==
              ZWLR_DATA_CONTROL_DEVICE_V1_SET_SELECTION);
static_assert(EXT_DATA_CONTROL_DEVICE_V1_DESTROY == ZWLR_DATA_CONTROL_DEVICE_V1_DESTROY);
static_assert(EXT_DATA_CONTROL_SOURCE_V1_OFFER == ZWLR_DATA_CONTROL_SOURCE_V1_OFFER);
static_assert(EXT_DATA_CONTROL_SOURCE_V1_DESTROY == ZWLR_DATA_CONTROL_SOURCE_V1_DESTROY);
static_assert(EXT_DATA_CONTROL_OFFER_V1_DESTROY == ZWLR_DATA_CONTROL_OFFER_V1_DESTROY);

namespace cardwedge {
namespace {

using Clock = std::chrono::steady_clock;

// Highest versions our protocol descriptions know.
constexpr std::uint32_t kExtVersion = 1;
// A bind asks for the lower of this and the compositor's version, so no event arrives that the
// listener tables have no entry for.
constexpr std::uint32_t kWlrVersion = 2;

constexpr std::chrono::milliseconds kSetupBound{3000};
// Shorter than the setup bound, and spent with a caller blocked in Offer.
constexpr std::chrono::milliseconds kSelectionBound{1000};
// A receiver that stops reading must not hold its transfer open forever.
constexpr std::chrono::milliseconds kWriteBound{2000};

// Offer announces these one by one by index: a name added here is answered by HandleSourceSend but
// is announced only after another offer() call is added there.
constexpr const char* kUtf8Mimes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "TEXT"};
constexpr const char* kLatin1Mime = "STRING";
constexpr const char* kPlainMime = "text/plain";

struct DataControlInterfaces {
  const wl_interface* manager;
  const wl_interface* device;
  const wl_interface* source;
};

// The interface tells libwayland the type of a proxy it creates, and with it the events it can
// decode, so it must belong to the family of the manager that was bound.
const DataControlInterfaces& InterfacesFor(WlrootsSeat::DataControl kind) {
  static const DataControlInterfaces ext{&ext_data_control_manager_v1_interface,
                                         &ext_data_control_device_v1_interface,
                                         &ext_data_control_source_v1_interface};
  static const DataControlInterfaces wlr{&zwlr_data_control_manager_v1_interface,
                                         &zwlr_data_control_device_v1_interface,
                                         &zwlr_data_control_source_v1_interface};
  return kind == WlrootsSeat::DataControl::kExt ? ext : wlr;
}

// The flag makes libwayland free the proxy together with sending the request, so the pointer must
// not be used afterwards.
void MarshalDestroy(wl_proxy* proxy, std::uint32_t opcode) {
  wl_proxy_marshal_flags(proxy, opcode, nullptr, wl_proxy_get_version(proxy),
                         WL_MARSHAL_FLAG_DESTROY);
}
void DestroyManager(wl_proxy* p) {
  MarshalDestroy(p, ZWLR_DATA_CONTROL_MANAGER_V1_DESTROY);
}
void DestroyDevice(wl_proxy* p) {
  MarshalDestroy(p, ZWLR_DATA_CONTROL_DEVICE_V1_DESTROY);
}
void DestroySource(wl_proxy* p) {
  MarshalDestroy(p, ZWLR_DATA_CONTROL_SOURCE_V1_DESTROY);
}
void DestroyOffer(wl_proxy* p) {
  MarshalDestroy(p, ZWLR_DATA_CONTROL_OFFER_V1_DESTROY);
}

// Milliseconds for key events, cut to the protocol's 32 bits: 5 s and 7,000,000 ns give 5007, and
// the value starts again from 0 after about 49.7 days of the monotonic clock.
std::uint32_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

// Rounds up, so that 0.4 ms left gives poll 1 and not 0, which would make the loop spin until the
// deadline. A deadline that has passed gives 0, never a negative number, which poll takes as no
// limit.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// With SIGPIPE blocked, a write to a closed pipe leaves the signal pending on the thread. This
// takes it off without waiting: the zero timeout ends the loop as soon as none is left.
void DrainSigpipe() {
  sigset_t pipeSet;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  timespec zero{};
  while (sigtimedwait(&pipeSet, nullptr, &zero) == SIGPIPE) {
  }
}

}  // namespace

// One offered text with the proxy that announces it. It stays in sources_ until the compositor
// cancels it, so a text already replaced by a newer Offer can still be served until that event is
// dispatched.
struct WlrootsSeat::Source {
  WaylandProxy<wl_proxy> proxy;
  std::string utf8;
  // Empty when the text does not fit Latin-1; then STRING is neither offered nor answered.
  std::optional<std::string> latin1;
};

// ---- listener trampolines --------------------------------------------------

void WlrootsSeat::OnRegistryGlobal(void* data, wl_registry*, std::uint32_t name,
                                   const char* interface, std::uint32_t version) {
  // Runs during the constructor's first round trip, where the names are noted and nothing is bound
  // yet. A name of 0 means that the global was not announced.
  auto* self = static_cast<WlrootsSeat*>(data);
  const std::string_view iface(interface);
  if (iface == wl_seat_interface.name && self->seatName_ == 0) {
    self->seatName_ = name;  // the first seat is the user's seat on sway
  } else if (iface == zwp_virtual_keyboard_manager_v1_interface.name) {
    self->keyboardManagerName_ = name;
  } else if (iface == ext_data_control_manager_v1_interface.name) {
    self->extManagerName_ = name;
    self->extManagerVersion_ = version;
  } else if (iface == zwlr_data_control_manager_v1_interface.name) {
    self->wlrManagerName_ = name;
    self->wlrManagerVersion_ = version;
  }
}

void WlrootsSeat::OnRegistryGlobalRemove(void*, wl_registry*, std::uint32_t) {
  // A vanished seat shows up as a finished data device; nothing to do here.
}

// `data` points to a bool on the waiting function's stack, so the callback must be destroyed
// before that function returns.
void WlrootsSeat::OnSyncDone(void* data, wl_callback*, std::uint32_t) {
  *static_cast<bool*>(data) = true;
}

// These templates give each protocol family handlers of its exact listener types, then drop to
// wl_proxy, so that the Handle methods exist once for both.
template <class Device, class OfferProxy>
void WlrootsSeat::OnDataOffer(void* data, Device*, OfferProxy* offer) {
  static_cast<WlrootsSeat*>(data)->HandleDataOffer(reinterpret_cast<wl_proxy*>(offer));
}

template <class Device, class OfferProxy>
void WlrootsSeat::OnSelection(void* data, Device*, OfferProxy* offer) {
  static_cast<WlrootsSeat*>(data)->HandleSelection(reinterpret_cast<wl_proxy*>(offer), false);
}

template <class Device, class OfferProxy>
void WlrootsSeat::OnPrimarySelection(void* data, Device*, OfferProxy* offer) {
  static_cast<WlrootsSeat*>(data)->HandleSelection(reinterpret_cast<wl_proxy*>(offer), true);
}

template <class Device>
void WlrootsSeat::OnFinished(void* data, Device*) {
  static_cast<WlrootsSeat*>(data)->HandleDeviceFinished();
}

template <class SourceProxy>
void WlrootsSeat::OnSend(void* data, SourceProxy* source, const char* mimeType, std::int32_t fd) {
  static_cast<WlrootsSeat*>(data)->HandleSourceSend(reinterpret_cast<wl_proxy*>(source), mimeType,
                                                    fd);
}

template <class SourceProxy>
void WlrootsSeat::OnCancelled(void* data, SourceProxy* source) {
  static_cast<WlrootsSeat*>(data)->HandleSourceCancelled(reinterpret_cast<wl_proxy*>(source));
}

// The tables are filled by position: the entries must stay in the order of the protocol's events.
// They are static because libwayland keeps the pointer and does not copy the table.
void WlrootsSeat::AddDeviceListener(WlrootsSeat* self, wl_proxy* device, DataControl kind) {
  static const ext_data_control_device_v1_listener ext{
      &OnDataOffer<ext_data_control_device_v1, ext_data_control_offer_v1>,
      &OnSelection<ext_data_control_device_v1, ext_data_control_offer_v1>,
      &OnFinished<ext_data_control_device_v1>,
      &OnPrimarySelection<ext_data_control_device_v1, ext_data_control_offer_v1>,
  };
  static const zwlr_data_control_device_v1_listener wlr{
      &OnDataOffer<zwlr_data_control_device_v1, zwlr_data_control_offer_v1>,
      &OnSelection<zwlr_data_control_device_v1, zwlr_data_control_offer_v1>,
      &OnFinished<zwlr_data_control_device_v1>,
      &OnPrimarySelection<zwlr_data_control_device_v1, zwlr_data_control_offer_v1>,
  };
  const void* table =
      kind == DataControl::kExt ? static_cast<const void*>(&ext) : static_cast<const void*>(&wlr);
  // wl_proxy_add_listener takes an untyped array of function pointers, which is how the generated
  // listener structs are laid out. `self` comes back as `data` in each handler.
  wl_proxy_add_listener(device, reinterpret_cast<void (**)(void)>(const_cast<void*>(table)), self);
}

void WlrootsSeat::AddSourceListener(WlrootsSeat* self, wl_proxy* source, DataControl kind) {
  static const ext_data_control_source_v1_listener ext{
      &OnSend<ext_data_control_source_v1>,
      &OnCancelled<ext_data_control_source_v1>,
  };
  static const zwlr_data_control_source_v1_listener wlr{
      &OnSend<zwlr_data_control_source_v1>,
      &OnCancelled<zwlr_data_control_source_v1>,
  };
  const void* table =
      kind == DataControl::kExt ? static_cast<const void*>(&ext) : static_cast<const void*>(&wlr);
  wl_proxy_add_listener(source, reinterpret_cast<void (**)(void)>(const_cast<void*>(table)), self);
}

// ---- construction ------------------------------------------------------------

WlrootsSeat::WlrootsSeat(Parts parts)
    : display_(wl_display_connect(nullptr), &wl_display_disconnect) {
  const bool withKeyboard = parts == Parts::kClipboardAndKeyboard;
  if (!display_) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    throw DesktopError(std::string("cannot connect to the Wayland compositor (WAYLAND_DISPLAY=") +
                       (name != nullptr ? name : "unset") + "): " + std::strerror(errno));
  }
  static const wl_registry_listener registryListener{&OnRegistryGlobal, &OnRegistryGlobalRemove};
  // The registry sends its globals as events, so the listener must be attached before the round
  // trip that dispatches them.
  registry_ = {wl_display_get_registry(display_.get()), &wl_registry_destroy};
  wl_registry_add_listener(registry_.Get(), &registryListener, this);
  Roundtrip("listing the compositor's globals");

  // Checked before anything is bound, so that the error names the missing protocol. The keyboard
  // is demanded only when the caller asked for it.
  if (seatName_ == 0) throw DesktopError("the compositor offers no seat (wl_seat)");
  if (withKeyboard && keyboardManagerName_ == 0) {
    throw DesktopError(
        "the compositor offers no virtual keyboard (zwp_virtual_keyboard_manager_v1)");
  }
  if (extManagerName_ == 0 && wlrManagerName_ == 0) {
    throw DesktopError(
        "the compositor offers no clipboard control (neither ext_data_control_manager_v1 nor "
        "zwlr_data_control_manager_v1)");
  }

  seat_ = {
      static_cast<wl_seat*>(wl_registry_bind(registry_.Get(), seatName_, &wl_seat_interface, 1)),
      &wl_seat_destroy};
  if (withKeyboard) {
    keyboardManager_ = {
        static_cast<zwp_virtual_keyboard_manager_v1*>(wl_registry_bind(
            registry_.Get(), keyboardManagerName_, &zwp_virtual_keyboard_manager_v1_interface, 1)),
        &zwp_virtual_keyboard_manager_v1_destroy};
  }

  // ext is preferred where both families are offered. dataControl_ must match the manager bound
  // here, since later it selects the interfaces and listener tables.
  if (extManagerName_ != 0) {
    dataControl_ = DataControl::kExt;
    // Binding above the announced version is a protocol error, binding above ours brings unknown
    // events: a wlr manager announced at 1 is bound at 1, one announced at 3 at 2.
    dataManager_ = {static_cast<wl_proxy*>(wl_registry_bind(
                        registry_.Get(), extManagerName_, &ext_data_control_manager_v1_interface,
                        std::min(extManagerVersion_, kExtVersion))),
                    &DestroyManager};
  } else {
    dataControl_ = DataControl::kWlr;
    dataManager_ = {static_cast<wl_proxy*>(wl_registry_bind(
                        registry_.Get(), wlrManagerName_, &zwlr_data_control_manager_v1_interface,
                        std::min(wlrManagerVersion_, kWlrVersion))),
                    &DestroyManager};
  }

  if (withKeyboard) {
    // One keyboard for the program's life: the first keys of a fresh one are lost.
    keyboard_ = {zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboardManager_.Get(),
                                                                         seat_.Get()),
                 &zwp_virtual_keyboard_v1_destroy};
    UploadKeymap();
  }

  const auto& ifaces = InterfacesFor(dataControl_);
  // The arguments after the flags follow the request's signature: a null placeholder for the new
  // object's id, then the seat.
  wl_proxy* device = wl_proxy_marshal_flags(
      dataManager_.Get(), ZWLR_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE, ifaces.device,
      wl_proxy_get_version(dataManager_.Get()), 0, nullptr, seat_.Get());
  dataDevice_ = {device, &DestroyDevice};
  AddDeviceListener(this, device, dataControl_);

  // A compositor that refuses the keyboard or the device says so here.
  Roundtrip("creating the virtual keyboard and the clipboard device");
  // Taken after the round trip, when the compositor has handled the keyboard's creation; SendKey
  // counts its settling time from here.
  keyboardCreated_ = Clock::now();

  // The destructor writes to this to wake the dispatch thread out of a poll that may have no
  // timeout.
  wakeFd_.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wakeFd_.Valid()) {
    throw DesktopError(std::string("eventfd: ") + std::strerror(errno));
  }
  // Started last: the thread uses the display, the eventfd and the handlers' state, and the round
  // trips above dispatch without the lock, which is only right while no other thread does.
  dispatcher_ = std::thread(&WlrootsSeat::DispatchLoop, this);
}

WlrootsSeat::~WlrootsSeat() {
  // The thread must have ended before the closing round trip, which dispatches events without
  // taking mutex_.
  if (dispatcher_.joinable()) {
    const std::uint64_t one = 1;
    if (::write(wakeFd_.Get(), &one, sizeof one) < 0) {
      // eventfd writes only fail on overflow; the thread also stops on a broken connection.
    }
    dispatcher_.join();
  }
  // The compositor drops unread requests of a client that hangs up, so make
  // sure it has processed the last keys before the connection closes.
  try {
    if (!connectionBroken_) Roundtrip("closing");
  } catch (const DesktopError&) {
    // Nothing more to deliver on a broken connection.
  }
  // From here on objects go before what they were made from: offers and sources before the device
  // and its manager, the keyboard before its manager, the seat and the registry last.
  pendingWrites_.clear();
  for (wl_proxy* offer : liveOffers_) DestroyOffer(offer);
  liveOffers_.clear();
  sources_.clear();
  dataDevice_.Reset();
  dataManager_.Reset();
  keyboard_.Reset();
  keyboardManager_.Reset();
  seat_.Reset();
  registry_.Reset();
  // The destroy requests above are only queued, and disconnecting does not send them.
  if (display_) wl_display_flush(display_.get());
}

std::string WlrootsSeat::ConnectionErrorText() const {
  const int err = wl_display_get_error(display_.get());
  // EPROTO means that the compositor itself rejected a request; libwayland then keeps the error
  // code, the interface and the object's id. Code 2 on object 5 of wl_seat reads "protocol error 2
  // on wl_seat@5".
  if (err == EPROTO) {
    const wl_interface* iface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display_.get(), &iface, &id);
    return "the compositor reported protocol error " + std::to_string(code) + " on " +
           (iface != nullptr ? iface->name : "?") + "@" + std::to_string(id);
  }
  if (err != 0) return std::string("connection to the compositor lost: ") + std::strerror(err);
  return "connection to the compositor lost";
}

// Bounded replacement for wl_display_roundtrip, used before the dispatch
// thread runs: a compositor that stops answering must not hang the caller.
void WlrootsSeat::Roundtrip(const char* step) {
  // Asks the compositor for a sync answer, which comes after the events of all earlier requests,
  // and dispatches until it is in. `step` opens the error text, so it should say what was being
  // done.
  static const wl_callback_listener syncListener{&OnSyncDone};
  wl_display* display = display_.get();
  bool done = false;
  WaylandProxy<wl_callback> callback(wl_display_sync(display), &wl_callback_destroy);
  wl_callback_add_listener(callback.Get(), &syncListener, &done);
  const auto deadline = Clock::now() + kSetupBound;
  for (;;) {
    // Already queued events go first: prepare_read refuses while any are left, and the answer may
    // be among them.
    if (wl_display_dispatch_pending(display) < 0) {
      throw DesktopError(std::string(step) + ": " + ConnectionErrorText());
    }
    if (done) return;
    // Once this succeeds, each path must end in read_events or cancel_read, or a later read on
    // this display would wait for a reader that never comes.
    if (wl_display_prepare_read(display) != 0) continue;
    // EAGAIN only says that the socket is full; the rest of the requests stays queued.
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display);
      throw DesktopError(std::string(step) + ": " + ConnectionErrorText());
    }
    pollfd pfd{wl_display_get_fd(display), POLLIN, 0};
    const int ready = poll(&pfd, 1, RemainingMs(deadline));
    // 0 is the timeout. An interrupted poll is tried again against the same deadline, so signals
    // do not stretch the bound.
    if (ready <= 0) {
      wl_display_cancel_read(display);
      if (ready < 0 && errno == EINTR) continue;
      throw DesktopError(std::string(step) + ": the compositor did not answer within " +
                         std::to_string(kSetupBound.count()) + " ms");
    }
    if (wl_display_read_events(display) < 0) {
      throw DesktopError(std::string(step) + ": " + ConnectionErrorText());
    }
  }
}

// Compositors expect a complete xkb keymap from a virtual keyboard; a plain
// US pc105 map gives Ctrl, V and Enter their usual meaning for every client.
void WlrootsSeat::UploadKeymap() {
  // The flag keeps the XKB_DEFAULT_* variables out, so the user's environment cannot change the
  // keymap.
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
  // The bit of a modifier is its index in this very keymap. In the usual order Shift is 0 and
  // Control is 2, giving the masks 1 and 4 that SendKey puts together.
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

  // Sealing has to be allowed at creation, otherwise the F_ADD_SEALS below is refused.
  UniqueFd fd(memfd_create("cardwedge-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd.Valid()) throw DesktopError(std::string("memfd_create: ") + std::strerror(errno));
  // A write may take only part of the text, so it goes on from `done` until the terminating NUL is
  // in as well.
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd.Get(), text.get() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw DesktopError(std::string("writing the keymap: ") + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
  // Sealed so the compositor can trust the mapping not to change under it.
  fcntl(fd.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  // libwayland duplicates the fd while queuing the request, so ours may close.
  zwp_virtual_keyboard_v1_keymap(keyboard_.Get(), WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd.Get(),
                                 static_cast<std::uint32_t>(size));
}

// ---- dispatch thread ---------------------------------------------------------

void WlrootsSeat::DispatchLoop() {
  // A receiver that closes its pipe early must cost an EPIPE, not the process.
  sigset_t pipeSet;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, nullptr);

  wl_display* display = display_.get();
  // Held for the whole loop except the poll, so the handlers run with it held and must not lock it
  // again.
  std::unique_lock lock(mutex_);
  for (;;) {
    if (wl_display_dispatch_pending(display) < 0) break;
    // The handlers only record what they saw. This wakes the callers, who check their own
    // condition again under the lock.
    changed_.notify_all();
    if (wl_display_prepare_read(display) != 0) continue;
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display);
      break;
    }

    // Slot 0 is the display and slot 1 the wake-up; pending write i sits in slot i + 2. The list
    // is not changed by others while the lock is given up below, so the slots still match after
    // the poll.
    std::vector<pollfd> fds{{wl_display_get_fd(display), POLLIN, 0}, {wakeFd_.Get(), POLLIN, 0}};
    // Without pending writes the poll waits with no limit. Otherwise the nearest deadline counts:
    // 1500 ms and 300 ms left give 300.
    int timeout = -1;
    for (const auto& write : pendingWrites_) {
      fds.push_back({write.fd.Get(), POLLOUT, 0});
      const int left = RemainingMs(write.deadline);
      timeout = timeout < 0 ? left : std::min(timeout, left);
    }

    // Callers get their turn here: they queue and flush requests while this thread sleeps.
    lock.unlock();
    const int ready = poll(fds.data(), fds.size(), timeout);
    // Saved at once, because taking the lock again may overwrite errno.
    const int pollErrno = errno;
    lock.lock();

    if (ready < 0 && pollErrno != EINTR) {
      wl_display_cancel_read(display);
      break;
    }
    // The destructor's wake-up. Leaving this way does not mark the connection as broken, so the
    // closing round trip still runs.
    if (fds[1].revents != 0) {
      wl_display_cancel_read(display);
      break;
    }
    // Input is looked at before a hang-up: what the compositor sent last, such as a protocol
    // error, is still read.
    if ((fds[0].revents & POLLIN) != 0) {
      if (wl_display_read_events(display) < 0) break;
    } else {
      wl_display_cancel_read(display);
      if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) break;
    }
    std::vector<bool> writable;
    // Any event counts, not only POLLOUT: a receiver that closed its pipe shows as POLLERR, and
    // the next write then finds EPIPE and drops the transfer.
    for (std::size_t i = 2; i < fds.size(); ++i) writable.push_back(fds[i].revents != 0);
    ProgressPendingWrites(writable);
  }
  if (wl_display_get_error(display) != 0) connectionBroken_ = true;
  // Ends the unfinished transfers, which no one would continue after this thread; they are not
  // counted as served.
  pendingWrites_.clear();
  changed_.notify_all();
}

// Owns the transfer and so its pipe: on return it is either queued again or over. Called for a new
// transfer and again each time its pipe has room.
void WlrootsSeat::ServeWrite(PendingWrite write) {
  while (write.written < write.bytes.size()) {
    const ssize_t n = ::write(write.fd.Get(), write.bytes.data() + write.written,
                              write.bytes.size() - write.written);
    if (n > 0) {
      write.written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // The deadline moves along unchanged, so the bound covers the whole transfer and is not
      // renewed by slow progress.
      pendingWrites_.push_back(std::move(write));
      return;
    }
    if (n < 0 && errno == EPIPE) DrainSigpipe();
    return;  // receiver gone: nothing was delivered
  }
  // Counted once the last byte is in the pipe; the receiver may still have to read it. An empty
  // text skips the loop and counts as well.
  ++textServed_;
  changed_.notify_all();
}

void WlrootsSeat::ProgressPendingWrites(const std::vector<bool>& writable) {
  // The list is swapped out first because ServeWrite appends unfinished transfers to
  // pendingWrites_, which must not grow while it is walked.
  std::vector<PendingWrite> waiting;
  waiting.swap(pendingWrites_);
  const auto now = Clock::now();
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    // Room in the pipe is tested before the deadline, so a transfer that can go on gets one more
    // write even when its time is up.
    if (i < writable.size() && writable[i]) {
      ServeWrite(std::move(waiting[i]));  // re-queues itself if still incomplete
    } else if (now < waiting[i].deadline) {
      pendingWrites_.push_back(std::move(waiting[i]));
    }
    // else: the receiver stalled past the bound; closing its fd ends the transfer.
  }
}

// ---- event handlers (dispatch thread, mutex_ held) ---------------------------

void WlrootsSeat::HandleDataOffer(wl_proxy* offer) {
  // Offers only announce what other clients copied; they are never read.
  liveOffers_.push_back(offer);
}

// A null offer means that this selection is now empty.
void WlrootsSeat::HandleSelection(wl_proxy* offer, bool primary) {
  (primary ? currentPrimaryOffer_ : currentOffer_) = offer;
  // Offer compares this count to learn whether the compositor took its selection; the primary
  // selection and an emptied clipboard must not pass for that.
  if (!primary && offer != nullptr) ++selectionEvents_;
  // Each announced offer is an object that this side has to destroy. The clipboard and the primary
  // selection may each still hold one, so only those that are neither are dropped.
  std::erase_if(liveOffers_, [this](wl_proxy* live) {
    if (live == currentOffer_ || live == currentPrimaryOffer_) return false;
    DestroyOffer(live);
    return true;
  });
}

void WlrootsSeat::HandleDeviceFinished() {
  // Final: each later Offer raises, while SendKey, which does not use the device, goes on.
  deviceFinished_ = true;
}

void WlrootsSeat::HandleSourceSend(wl_proxy* source, const char* mimeType, int fd) {
  // Takes the pipe over before the checks, so each early return closes it and the receiver sees an
  // end of file instead of waiting.
  UniqueFd target(fd);
  // Looked up by the source that was asked, not by the newest text, so each request gets the text
  // that was announced with it.
  const auto it = sources_.find(source);
  if (it == sources_.end()) return;
  const Source& offered = *it->second;
  const std::string_view mime(mimeType);
  std::string bytes;
  if (mime == kLatin1Mime) {
    if (!offered.latin1) return;
    bytes = *offered.latin1;
  } else if (mime == kPlainMime || std::ranges::find(kUtf8Mimes, mime) != std::end(kUtf8Mimes)) {
    bytes = offered.utf8;
  } else {
    return;
  }
  // Non-blocking, so a receiver that never reads cannot stall this thread.
  const int flags = fcntl(target.Get(), F_GETFL);
  if (flags >= 0) fcntl(target.Get(), F_SETFL, flags | O_NONBLOCK);
  // The bound runs from the request. Most of the work may already be done here, as a text that
  // fits the pipe goes out at once.
  ServeWrite(PendingWrite{std::move(target), std::move(bytes), 0, Clock::now() + kWriteBound});
}

void WlrootsSeat::HandleSourceCancelled(wl_proxy* source) {
  // Someone else owns the clipboard now; the source is dead.
  sources_.erase(source);
}

// ---- caller side ---------------------------------------------------------------

void WlrootsSeat::ThrowIfConnectionBroken(const char* step) {
  // Called with mutex_ held. The flag stays set once raised, so each later call fails too, with
  // the reason libwayland kept.
  if (connectionBroken_ || wl_display_get_error(display_.get()) != 0) {
    connectionBroken_ = true;
    throw DesktopError(std::string(step) + ": " + ConnectionErrorText());
  }
}

void WlrootsSeat::FlushLocked(const char* step) {
  if (wl_display_flush(display_.get()) < 0 && errno != EAGAIN) {
    connectionBroken_ = true;
    throw DesktopError(std::string(step) + ": " + ConnectionErrorText());
  }
}

// The caller holds `lock`, and the wait gives it up so that the dispatch thread can handle the
// answer. False means that the bound passed or the connection broke; the caller has to find out
// which.
bool WlrootsSeat::SyncWithCompositor(std::unique_lock<std::mutex>& lock,
                                     std::chrono::milliseconds bound) {
  static const wl_callback_listener syncListener{&OnSyncDone};
  bool done = false;
  // The listener is attached before the flush and dispatch needs mutex_, so
  // the answer cannot be dispatched before `done` is wired up.
  WaylandProxy<wl_callback> callback(wl_display_sync(display_.get()), &wl_callback_destroy);
  wl_callback_add_listener(callback.Get(), &syncListener, &done);
  FlushLocked("waiting for the compositor");
  changed_.wait_for(lock, bound, [&] { return done || connectionBroken_; });
  return done;
}

void WlrootsSeat::Offer(const std::string& utf8Text) {
  // Kept until the wait inside SyncWithCompositor, so no event of the new source is handled before
  // the source is in sources_.
  std::unique_lock lock(mutex_);
  ThrowIfConnectionBroken("setting the clipboard");
  if (deviceFinished_) {
    throw DesktopError("setting the clipboard: the compositor withdrew clipboard control");
  }
  auto source = std::make_unique<Source>();
  source->utf8 = utf8Text;
  // Receivers that ask for STRING expect Latin-1: offered only where the text fits.
  if (std::string latin1; Utf8ToLatin1(source->utf8, latin1)) source->latin1 = std::move(latin1);

  wl_proxy* manager = dataManager_.Get();
  wl_proxy* proxy = wl_proxy_marshal_flags(manager, ZWLR_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE,
                                           InterfacesFor(dataControl_).source,
                                           wl_proxy_get_version(manager), 0, nullptr);
  if (proxy == nullptr) throw DesktopError("setting the clipboard: out of memory");
  source->proxy = {proxy, &DestroySource};
  AddSourceListener(this, proxy, dataControl_);

  // All types must be announced before the source becomes the selection; the protocol refuses an
  // offer made after that.
  auto offer = [&](const char* mime) {
    wl_proxy_marshal_flags(proxy, ZWLR_DATA_CONTROL_SOURCE_V1_OFFER, nullptr,
                           wl_proxy_get_version(proxy), 0, mime);
  };
  offer(kUtf8Mimes[0]);
  offer(kUtf8Mimes[1]);
  offer(kUtf8Mimes[2]);
  if (source->latin1) offer(kLatin1Mime);
  offer(kPlainMime);

  // Taken before the request, as the count also holds selections announced earlier, by other
  // clients or by former calls.
  const int selectionsBefore = selectionEvents_;
  wl_proxy_marshal_flags(dataDevice_.Get(), ZWLR_DATA_CONTROL_DEVICE_V1_SET_SELECTION, nullptr,
                         wl_proxy_get_version(dataDevice_.Get()), 0, proxy);
  sources_.emplace(proxy, std::move(source));

  // Events arrive in order, so once the sync answer is in, the compositor has
  // either announced our selection or cancelled the source.
  if (!SyncWithCompositor(lock, kSelectionBound)) {
    // Raises here when the wait ended because of the connection; otherwise it was the time that
    // ran out.
    ThrowIfConnectionBroken("setting the clipboard");
    throw DesktopError("setting the clipboard: the compositor did not answer within " +
                       std::to_string(kSelectionBound.count()) + " ms");
  }
  ThrowIfConnectionBroken("setting the clipboard");
  // HandleSourceCancelled erases the source, so a missing entry means that it was cancelled before
  // the sync answer.
  if (!sources_.contains(proxy)) {
    throw DesktopError("setting the clipboard: the compositor cancelled the selection at once");
  }
  if (selectionEvents_ == selectionsBefore) {
    throw DesktopError("setting the clipboard: the compositor did not take the selection");
  }
}

// Grows over all texts and is never reset. Read it before the keys of a paste go out and hand the
// value to WaitForTextServedAfter.
int WlrootsSeat::TextRequestsServed() const {
  std::lock_guard lock(mutex_);
  return textServed_;
}

bool WlrootsSeat::WaitForTextServedAfter(int served, std::chrono::milliseconds bound) const {
  // With `served` at 3, a fourth transfer makes this true, even one that was completed before the
  // call.
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, bound, [&] { return textServed_ > served || connectionBroken_; });
  // Tested again rather than returning the wait's result: a lost connection also ends the wait,
  // but a transfer finished before it still counts.
  return textServed_ > served;
}

void WlrootsSeat::SendKey(std::uint32_t evdevCode, bool pressed) {
  // Sleeps before taking the lock, so that clipboard requests are served meanwhile. Once the time
  // has passed it returns at once.
  std::this_thread::sleep_until(keyboardCreated_ + kKeyboardSettle);
  if (!keyboard_) throw DesktopError("this compositor offers no virtual keyboard");
  std::unique_lock lock(mutex_);
  ThrowIfConnectionBroken("sending a key");
  zwp_virtual_keyboard_v1_key(
      keyboard_.Get(), NowMs(), evdevCode,
      pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  // Stays 0 for keys such as V and Enter, which need no modifiers event.
  std::uint32_t mask = 0;
  if (evdevCode == KEY_LEFTCTRL || evdevCode == KEY_RIGHTCTRL) mask = ctrlMask_;
  if (evdevCode == KEY_LEFTSHIFT || evdevCode == KEY_RIGHTSHIFT) mask = shiftMask_;
  if (mask != 0) {
    // Clients read Ctrl from the modifiers event, not from the key itself.
    depressedMods_ = pressed ? (depressedMods_ | mask) : (depressedMods_ & ~mask);
    // Sends the whole state, not the change: with masks 1 and 4, Shift and Ctrl held give 5, and
    // releasing Ctrl leaves 1. The left and right key of a pair share one bit.
    zwp_virtual_keyboard_v1_modifiers(keyboard_.Get(), depressedMods_, 0, 0, 0);
  }
  // Sends the key and its modifiers now; otherwise they would stay queued until the dispatch
  // thread's next round.
  FlushLocked("sending a key");
}

}  // namespace cardwedge
