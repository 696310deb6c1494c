/*
 * Puts a text on a Wayland clipboard through either of two data control protocols and answers the
 * requests for it. DataControlClipboard picks the protocol once, in its constructor, and passes
 * calls to a DataControlFamily built for it. Offer creates a source, announces its formats, sets
 * it as the selection and waits for the compositor's verdict; later requests arrive as send events
 * on the dispatch thread, which starts a transfer for each one it can serve. The connection's lock
 * guards the protocol objects, while the record of answers has its own mutex, so callers can wait
 * on it without holding up the dispatch thread.
 */
#include "data_control_clipboard.h"

#include <wayland-client.h>

#include <map>
#include <vector>

#include "desktop.h"
#include "ext-data-control-v1-client-protocol.h"
#include "fetching_program.h"
#include "text_formats.h"
#include "text_transfers.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace cardwedge {
namespace {

constexpr std::chrono::milliseconds kSetupBound{3000};
constexpr std::chrono::milliseconds kSelectionBound{1000};

// The generated calls of each family under one set of names.
struct ExtDataControl {
  using Manager = ext_data_control_manager_v1;
  using Device = ext_data_control_device_v1;
  using Source = ext_data_control_source_v1;
  using Offer = ext_data_control_offer_v1;
  using DeviceListener = ext_data_control_device_v1_listener;
  using SourceListener = ext_data_control_source_v1_listener;
  // The upper limit given to Bind. Raising it needs listener tables that cover the events of the
  // newer version, since libwayland calls handlers by their position in the table.
  static constexpr std::uint32_t kHighestKnownVersion = 1;
  static const wl_interface& ManagerInterface() { return ext_data_control_manager_v1_interface; }
  static void DestroyManager(Manager* manager) { ext_data_control_manager_v1_destroy(manager); }
  static Device* GetDevice(Manager* manager, wl_seat* seat) {
    return ext_data_control_manager_v1_get_data_device(manager, seat);
  }
  static void DestroyDevice(Device* device) { ext_data_control_device_v1_destroy(device); }
  static void ListenToDevice(Device* device, const DeviceListener* listener, void* data) {
    ext_data_control_device_v1_add_listener(device, listener, data);
  }
  static void SetSelection(Device* device, Source* source) {
    ext_data_control_device_v1_set_selection(device, source);
  }
  static Source* CreateSource(Manager* manager) {
    return ext_data_control_manager_v1_create_data_source(manager);
  }
  static void DestroySource(Source* source) { ext_data_control_source_v1_destroy(source); }
  static void ListenToSource(Source* source, const SourceListener* listener, void* data) {
    ext_data_control_source_v1_add_listener(source, listener, data);
  }
  static void OfferType(Source* source, const char* mime) {
    ext_data_control_source_v1_offer(source, mime);
  }
  static void DestroyOffer(Offer* offer) { ext_data_control_offer_v1_destroy(offer); }
};

// Has the same member names as ExtDataControl, so that DataControlFamily compiles against either.
// A call added to one has to be added to the other.
struct WlrDataControl {
  using Manager = zwlr_data_control_manager_v1;
  using Device = zwlr_data_control_device_v1;
  using Source = zwlr_data_control_source_v1;
  using Offer = zwlr_data_control_offer_v1;
  using DeviceListener = zwlr_data_control_device_v1_listener;
  using SourceListener = zwlr_data_control_source_v1_listener;
  // The primary selection event came to this family with version 2; a compositor that offers
  // version 1 does not send it.
  static constexpr std::uint32_t kHighestKnownVersion = 2;
  static const wl_interface& ManagerInterface() { return zwlr_data_control_manager_v1_interface; }
  static void DestroyManager(Manager* manager) { zwlr_data_control_manager_v1_destroy(manager); }
  static Device* GetDevice(Manager* manager, wl_seat* seat) {
    return zwlr_data_control_manager_v1_get_data_device(manager, seat);
  }
  static void DestroyDevice(Device* device) { zwlr_data_control_device_v1_destroy(device); }
  static void ListenToDevice(Device* device, const DeviceListener* listener, void* data) {
    zwlr_data_control_device_v1_add_listener(device, listener, data);
  }
  static void SetSelection(Device* device, Source* source) {
    zwlr_data_control_device_v1_set_selection(device, source);
  }
  static Source* CreateSource(Manager* manager) {
    return zwlr_data_control_manager_v1_create_data_source(manager);
  }
  static void DestroySource(Source* source) { zwlr_data_control_source_v1_destroy(source); }
  static void ListenToSource(Source* source, const SourceListener* listener, void* data) {
    zwlr_data_control_source_v1_add_listener(source, listener, data);
  }
  static void OfferType(Source* source, const char* mime) {
    zwlr_data_control_source_v1_offer(source, mime);
  }
  static void DestroyOffer(Offer* offer) { zwlr_data_control_offer_v1_destroy(offer); }
};

}  // namespace

// Hides which protocol is in use, so that the clipboard holds one pointer and the choice is not
// made again at each call.
class DataControlClipboard::Family {
 public:
  virtual ~Family() = default;
  // With the connection's lock held.
  virtual void Offer(std::unique_lock<std::mutex>& lock, const std::string& utf8Text) = 0;
  // Read and waited for without the connection's lock, which the answers need.
  virtual const ServedRequests<Fetcher>& Served() const = 0;
  // With the connection's lock held.
  virtual bool Owning() const = 0;
};

namespace {

// The clipboard's objects of one family. Created, used and destroyed with the connection's lock
// held; its event handlers run on the dispatch thread, which holds it too.
template <class Protocol>
class DataControlFamily final : public DataControlClipboard::Family {
 public:
  DataControlFamily(WaylandConnection& connection, const WaylandConnection::Global& manager,
                    std::unique_lock<std::mutex>& lock)
      : connection_(connection) {
    manager_ = {static_cast<typename Protocol::Manager*>(connection_.Bind(
                    manager, Protocol::ManagerInterface(), Protocol::kHighestKnownVersion)),
                &Protocol::DestroyManager};
    device_ = {Protocol::GetDevice(manager_.Get(), connection_.Seat()), &Protocol::DestroyDevice};
    // Static because libwayland keeps the pointer to the table and does not copy it. The handlers
    // stand in the order of the protocol's events. `this` goes along as their data, so the object
    // must stay at its address while the proxies live.
    static const typename Protocol::DeviceListener deviceListener{&OnDataOffer, &OnSelection,
                                                                  &OnFinished, &OnPrimarySelection};
    Protocol::ListenToDevice(device_.Get(), &deviceListener, this);
    // A compositor that refuses the device says so here.
    connection_.Sync(lock, kSetupBound, "creating the clipboard device");
    // Set last: if the sync raises, the destructor does not run, and the connection would be left
    // with a pointer to a `transfers_` that is gone.
    connection_.SetWatch(&transfers_);
  }

  ~DataControlFamily() override {
    // The watch goes first, so that the connection does not keep a pointer to `transfers_`. The
    // offers are plain pointers and are destroyed by hand; the sources and the device go before
    // the manager that made them.
    connection_.SetWatch(nullptr);
    for (typename Protocol::Offer* offer : liveOffers_) Protocol::DestroyOffer(offer);
    sources_.clear();
    device_.Reset();
    manager_.Reset();
  }

  void Offer(std::unique_lock<std::mutex>& lock, const std::string& utf8Text) override {
    constexpr char kStep[] = "setting the clipboard";
    connection_.ThrowIfBroken(kStep);
    // Set by the device's finished event, after which the device can no longer set a selection.
    if (deviceFinished_) {
      throw DesktopError("setting the clipboard: the compositor withdrew clipboard control");
    }
    // Owns the source proxy together with its text, so an exception before the entry reaches
    // `sources_` releases both.
    auto offered = std::make_unique<Offered>(utf8Text);
    typename Protocol::Source* source = Protocol::CreateSource(manager_.Get());
    if (source == nullptr) throw DesktopError("setting the clipboard: out of memory");
    offered->source = {source, &Protocol::DestroySource};
    static const typename Protocol::SourceListener sourceListener{&OnSend, &OnCancelled};
    Protocol::ListenToSource(source, &sourceListener, this);
    // All formats are announced before the selection is set; the protocol treats a later
    // announcement as an error. The copy into a std::string gives the terminating zero that a
    // string_view does not promise.
    for (const std::string_view mime : OfferedFormats(kClipboard, offered->text)) {
      Protocol::OfferType(source, std::string(mime).c_str());
    }

    const int selectionsBefore = selectionEvents_;
    transfers_.NewText();
    // The processor times must be noted before the selection is set, because a fetcher is
    // recognised by having run since then.
    fetchers_.TextOffered();
    Protocol::SetSelection(device_.Get(), source);
    // Entering the source after setting the selection is fine only because the lock is held: no
    // send or cancelled event can be handled in between. Older sources stay in the map until they
    // are cancelled, so a late request for one still gets its own text.
    sources_.emplace(source, std::move(offered));
    latestSource_ = source;
    // Events arrive in order: once the sync is answered, the compositor has either announced our
    // selection or cancelled the source.
    connection_.Sync(lock, kSelectionBound, kStep);
    // OnCancelled erases the entry, so a missing one means cancellation. The pointer serves only
    // as a key here, as its proxy may be destroyed.
    if (!sources_.contains(source)) {
      throw DesktopError("setting the clipboard: the compositor cancelled the selection at once");
    }
    // With a count of 4 before, a selection event that carries an offer makes it 5; still 4 means
    // that no selection was announced. Cleared selections and primary ones do not count.
    if (selectionEvents_ == selectionsBefore) {
      throw DesktopError("setting the clipboard: the compositor did not take the selection");
    }
  }

  const ServedRequests<Fetcher>& Served() const override { return transfers_.Completed(); }

  // The compositor cancels our source when another client sets the selection.
  bool Owning() const override { return latestSource_ != nullptr; }

 private:
  static constexpr LinuxClipboard kClipboard = LinuxClipboard::kWaylandDataControl;
  struct Offered {
    explicit Offered(const std::string& utf8Text) : text(utf8Text) {}
    WaylandProxy<typename Protocol::Source> source;
    OfferedText text;
  };

  static DataControlFamily* Self(void* data) { return static_cast<DataControlFamily*>(data); }

  // Offers only announce what other clients copied; they are never read.
  static void OnDataOffer(void* data, typename Protocol::Device*, typename Protocol::Offer* offer) {
    // An offer is announced before the event that says which selection it belongs to, so it is
    // kept here until Select sorts it out.
    Self(data)->liveOffers_.push_back(offer);
  }
  static void OnSelection(void* data, typename Protocol::Device*, typename Protocol::Offer* offer) {
    Self(data)->Select(offer, false);
  }
  static void OnPrimarySelection(void* data, typename Protocol::Device*,
                                 typename Protocol::Offer* offer) {
    Self(data)->Select(offer, true);
  }
  static void OnFinished(void* data, typename Protocol::Device*) {
    Self(data)->deviceFinished_ = true;
  }
  static void OnSend(void* data, typename Protocol::Source* source, const char* mimeType,
                     std::int32_t fd) {
    // The client owns a descriptor it receives, so it is wrapped at once, before Send can return
    // early.
    Self(data)->Send(source, mimeType, UniqueFd(fd));
  }
  // Someone else owns the clipboard now: the source is dead.
  static void OnCancelled(void* data, typename Protocol::Source* source) {
    // When a new text replaces our own earlier one, the old source is cancelled after
    // `latestSource_` already names the new one. The comparison keeps Owning true in that case.
    if (Self(data)->latestSource_ == source) Self(data)->latestSource_ = nullptr;
    Self(data)->sources_.erase(source);
  }

  // Notes the new current offer, then destroys the live offers that neither selection refers to.
  // If A was current and B is now selected, B is stored first and A goes; an offer still held by
  // the other selection stays. A null offer means that the selection is empty.
  void Select(typename Protocol::Offer* offer, bool primary) {
    (primary ? currentPrimaryOffer_ : currentOffer_) = offer;
    if (!primary && offer != nullptr) ++selectionEvents_;
    std::erase_if(liveOffers_, [this](typename Protocol::Offer* live) {
      if (live == currentOffer_ || live == currentPrimaryOffer_) return false;
      Protocol::DestroyOffer(live);
      return true;
    });
  }

  void Send(typename Protocol::Source* source, std::string_view mime, UniqueFd pipe) {
    const auto found = sources_.find(source);
    // A request for a source already cancelled gets no text.
    if (found == sources_.end()) return;
    const OfferedText& offered = found->second->text;
    if (const auto encoding = ServedEncoding(kClipboard, mime, offered)) {
      // Named now, while the fetcher waits on its pipe: a reader started for the text ends once
      // it has read it.
      const bool current = source == latestSource_;
      // ReaderOfPipe judges processes by the text offered last, so a request to an earlier source
      // gets an empty Fetcher instead of a wrong name.
      Fetcher fetcher = current ? fetchers_.ReaderOfPipe(pipe.Get()) : Fetcher();
      // In cannot give null here: ServedEncoding returns an encoding only after checking the same
      // text for it.
      transfers_.Start(std::move(pipe), *offered.In(*encoding), std::move(fetcher), current);
    }
  }

  WaylandConnection& connection_;
  WaylandProxy<typename Protocol::Manager> manager_;
  WaylandProxy<typename Protocol::Device> device_;
  std::map<typename Protocol::Source*, std::unique_ptr<Offered>> sources_;
  typename Protocol::Source* latestSource_ = nullptr;  // until another client's selection
  typename Protocol::Offer* currentOffer_ = nullptr;
  typename Protocol::Offer* currentPrimaryOffer_ = nullptr;
  std::vector<typename Protocol::Offer*> liveOffers_;  // offers of other clients' selections
  TextTransfers transfers_;
  FetchingPrograms fetchers_;
  // Counts regular selections that carry an offer, from whichever client; Offer compares it before
  // and after its sync.
  int selectionEvents_ = 0;
  bool deviceFinished_ = false;
};

}  // namespace

DataControlClipboard::DataControlClipboard(std::shared_ptr<WaylandConnection> connection)
    : connection_(std::move(connection)) {
  // Held through the whole construction, as the family's constructor and its sync need it. If
  // setting up ext raises, wlr is not tried.
  auto lock = connection_->Lock();
  // ext is the standard one; wlr its forerunner, which older compositors alone offer.
  if (const auto ext = connection_->FindGlobal(ext_data_control_manager_v1_interface.name)) {
    family_ = std::make_unique<DataControlFamily<ExtDataControl>>(*connection_, *ext, lock);
  } else if (const auto wlr =
                 connection_->FindGlobal(zwlr_data_control_manager_v1_interface.name)) {
    family_ = std::make_unique<DataControlFamily<WlrDataControl>>(*connection_, *wlr, lock);
  } else {
    throw DesktopError(
        "the compositor offers no clipboard control (neither ext_data_control_manager_v1 nor "
        "zwlr_data_control_manager_v1)");
  }
}

DataControlClipboard::~DataControlClipboard() {
  auto lock = connection_->Lock();
  // Reset here and not left to the member's own destruction, which would come after the lock is
  // released, while handlers could still run on the dispatch thread.
  family_.reset();
}

void DataControlClipboard::Offer(const std::string& utf8Text) {
  auto lock = connection_->Lock();
  family_->Offer(lock, utf8Text);
}

bool DataControlClipboard::WaitForTextServedAfter(int served,
                                                  std::chrono::milliseconds bound) const {
  // Needs no lock to reach `family_`, which is set in the constructor and stays the same until the
  // destructor.
  return family_->Served().WaitForAnswerAfter(served, bound);
}

std::vector<Fetcher> DataControlClipboard::FetchersAfter(int& served) const {
  return family_->Served().RequestorsAfter(served);
}

bool DataControlClipboard::Owning() const {
  // The dispatch thread clears `latestSource_` when a source is cancelled, so reading it takes the
  // lock.
  auto lock = connection_->Lock();
  return family_->Owning();
}

}  // namespace cardwedge
