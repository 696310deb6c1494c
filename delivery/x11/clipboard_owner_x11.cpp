/*
 * Serves a text to other X clients from one thread that alone uses the X connection once it has
 * started. Offer stores the text and a request flag under the mutex, wakes the thread through a
 * pipe and waits until TakeOwnership reports back. Serve then passes each selection request to
 * Answer, which writes the data into a property of the requestor's window, sends the notification
 * and records who fetched the text. The waiting methods read only those records, so they never
 * touch the connection.
 */
#include "clipboard_owner_x11.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <map>
#include <string_view>
#include <vector>

#include "desktop.h"
#include "text_formats.h"
#include "x_clipboard.h"
#include "x_error_trap.h"

namespace cardwedge {

struct ClipboardOwnerX11::Atoms {
  explicit Atoms(Display* display)
      : clipboard(XInternAtom(display, "CLIPBOARD", False)),
        targets(XInternAtom(display, "TARGETS", False)),
        timestamp(XInternAtom(display, "TIMESTAMP", False)),
        utf8String(XInternAtom(display, "UTF8_STRING", False)),
        text(XInternAtom(display, "TEXT", False)),
        serverTimeProbe(XInternAtom(display, "_CARDWEDGE_SERVER_TIME", False)) {
    // XInternAtom needs a terminated string, hence the copy. The map keeps only a view, so the
    // names behind TextFormatNames() must outlive it.
    for (const std::string_view name : TextFormatNames()) {
      formats.emplace(XInternAtom(display, std::string(name).c_str(), False), name);
    }
  }
  Atom clipboard, targets, timestamp, utf8String, text, serverTimeProbe;
  std::map<Atom, std::string_view> formats;  // the text's formats by their atoms

  // The reverse of the map's own lookup; None when the name is not one of the text formats.
  Atom Of(std::string_view format) const {
    for (const auto& [atom, name] : formats) {
      if (name == format) return atom;
    }
    return None;
  }
};

namespace {

constexpr auto kOwnBound = std::chrono::seconds(2);
constexpr LinuxClipboard kClipboard = LinuxClipboard::kX11Selection;

}  // namespace

ClipboardOwnerX11::ClipboardOwnerX11() : display_(OpenXDisplay()) {
  Display* display = display_.get();
  atoms_ = std::make_unique<Atoms>(display);
  window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  // ServerTime waits for a property event on this window; without this mask it would block for
  // good.
  XSelectInput(display, window_, PropertyChangeMask);
  XFlush(display);

  int wake[2];
  // Non-blocking at both ends: the drain loop in Serve stops once the pipe is empty, and Wake
  // cannot hang on a full one.
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) throw DesktopError("no pipe for the clipboard");
  wakeRead_.Reset(wake[0]);
  wakeWrite_.Reset(wake[1]);
  // Started last, because Serve uses the display, window, atoms and pipe at once.
  thread_ = std::thread(&ClipboardOwnerX11::Serve, this);
}

// The join comes before any member is destroyed, as the thread uses them until Serve returns. The
// flag is set before the wake, so that the woken thread finds it.
ClipboardOwnerX11::~ClipboardOwnerX11() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  Wake();
  thread_.join();
}

void ClipboardOwnerX11::Wake() {
  const char byte = 1;
  // A failed write on a full pipe loses nothing: the bytes already there wake the thread just as
  // well.
  [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite_.Get(), &byte, 1);
}

void ClipboardOwnerX11::Offer(const std::string& utf8Text) {
  std::unique_lock lock(mutex_);
  text_.emplace(utf8Text);
  offeredAt_ = FetchingPrograms::TicksNow();
  served_.NewText();
  ownRequested_ = true;
  ownDone_ = false;
  Wake();
  // The wait releases the mutex, which TakeOwnership needs in order to report. Both a timeout
  // after 2 seconds and a refused ownership end in the exception.
  if (!changed_.wait_for(lock, kOwnBound, [this] { return ownDone_; }) || !ownSucceeded_) {
    // Withdraws a request the thread has not picked up yet, so that it does not take the clipboard
    // after the caller was told of the failure.
    ownRequested_ = false;
    throw DesktopError("the clipboard cannot be set: another program holds it");
  }
}

int ClipboardOwnerX11::TextRequestsServed() const {
  return served_.Count();
}

bool ClipboardOwnerX11::WaitForTextServedAfter(int served, std::chrono::milliseconds bound) const {
  return served_.WaitForAnswerAfter(served, bound);
}

bool ClipboardOwnerX11::WaitForTextServedTo(const XApplication& receiver, int served,
                                            std::chrono::milliseconds bound) const {
  return served_.WaitForAnswerAfter(served, bound, [&](const XRequestor& requestor) {
    return requestor.application.IsSameAs(receiver);
  });
}

std::vector<Fetcher> ClipboardOwnerX11::FetchersAfter(int& served) const {
  std::vector<Fetcher> fetchers;
  for (const XRequestor& requestor : served_.RequestorsAfter(served)) {
    fetchers.push_back(requestor.fetcher);
  }
  return fetchers;
}

bool ClipboardOwnerX11::Owning() const {
  std::lock_guard lock(mutex_);
  return owning_;
}

// A selection must be owned from a real server time, not CurrentTime (ICCCM): a zero-length
// append to a property of our own window makes the server tell us its time.
Time ClipboardOwnerX11::ServerTime() {
  XChangeProperty(display_.get(), window_, atoms_->serverTimeProbe, XA_STRING, 8, PropModeAppend,
                  nullptr, 0);
  XEvent event;
  // Removes only a matching event from the queue; selection requests that arrive meanwhile stay
  // there for Serve.
  XWindowEvent(display_.get(), window_, PropertyChangeMask, &event);
  return event.xproperty.time;
}

void ClipboardOwnerX11::TakeOwnership() {
  const Time now = ServerTime();
  XSetSelectionOwner(display_.get(), atoms_->clipboard, window_, now);
  // XSetSelectionOwner says nothing of success; only asking back does.
  const bool owned = XGetSelectionOwner(display_.get(), atoms_->clipboard) == window_;
  // Locked only after the round trips to the server, so that Owning and Offer are not held up by
  // them. The result and ownDone_ change under one lock, so Offer sees them together.
  std::lock_guard lock(mutex_);
  owning_ = owned;
  ownedSince_ = now;
  ownSucceeded_ = owned;
  ownDone_ = true;
  ownRequested_ = false;
  changed_.notify_all();
}

void ClipboardOwnerX11::Answer(const XSelectionRequestEvent& request) {
  // The requestor's window may be gone by the time we answer.
  XErrorTrap trap(display_.get());
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = request.display;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  // None tells the requestor it was refused; only a branch below that has written the data
  // replaces it.
  reply.property = None;
  // Obsolete clients name no property: the target's name serves then.
  const Atom property = request.property != None ? request.property : request.target;

  bool servedText = false;
  {
    std::lock_guard lock(mutex_);
    // A request stamped before we took the selection was not meant for this text. With ownedSince_
    // at 5000, a request at 4990 is refused and one at 5000 is answered; CurrentTime carries no
    // stamp and is accepted.
    const bool current = owning_ && request.selection == atoms_->clipboard &&
                         (request.time == CurrentTime || request.time >= ownedSince_);
    const Atom target = request.target;
    if (!current) {
      // refused: property stays None
    } else if (target == atoms_->targets) {
      // Besides the two protocol targets, only the formats offered for this particular text are
      // listed.
      std::vector<Atom> offered = {atoms_->targets, atoms_->timestamp};
      for (const std::string_view format : OfferedFormats(kClipboard, *text_)) {
        offered.push_back(atoms_->Of(format));
      }
      XChangeProperty(display_.get(), request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered.data()),
                      static_cast<int>(offered.size()));
      reply.property = property;
    } else if (target == atoms_->timestamp) {
      // Xlib takes 32-bit property data as an array of long, even where long has 64 bits, so the
      // value must be passed in that type.
      const long time = static_cast<long>(ownedSince_);
      XChangeProperty(display_.get(), request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&time), 1);
      reply.property = property;
    } else if (const auto format = atoms_->formats.find(target); format != atoms_->formats.end()) {
      // Without an encoding for this format the property stays None, and the request is refused
      // like an unknown target.
      if (const auto encoding = ServedEncoding(kClipboard, format->second, *text_)) {
        const std::string& bytes = *text_->In(*encoding);
        // TEXT lets the owner choose the encoding; the reply's type says which.
        const Atom type = target == atoms_->text ? atoms_->utf8String : target;
        XChangeProperty(display_.get(), request.requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<int>(bytes.size()));
        reply.property = property;
        servedText = true;
      }
    }
  }
  XEvent event{};
  event.xselection = reply;
  XSendEvent(display_.get(), request.requestor, False, NoEventMask, &event);
  // The paste may be counted as served only once the reply has reached the server.
  if (servedText && !trap.Caught()) {
    // Looked up outside the lock, so that Offer and Owning need not wait for it; only offeredAt_
    // is copied under the lock.
    const XApplication application = ApplicationOf(display_.get(), request.requestor);
    unsigned long long offeredAt = 0;
    {
      std::lock_guard lock(mutex_);
      offeredAt = offeredAt_;
    }
    Fetcher fetcher;
    // Without a process id the fetch is still recorded, with an empty Fetcher, so the count stays
    // right.
    if (application.processId > 0) {
      fetcher = FetchingPrograms::ProgramOf(application.processId, offeredAt);
    }
    served_.Record({application, std::move(fetcher)});
  }
}

void ClipboardOwnerX11::Serve() {
  for (;;) {
    // XPending also flushes our replies. The queue must be empty before the poll below, which sees
    // the socket but not events Xlib has already read from it.
    while (XPending(display_.get()) > 0) {
      XEvent event;
      XNextEvent(display_.get(), &event);
      if (event.type == SelectionRequest) {
        Answer(event.xselectionrequest);
      } else if (event.type == SelectionClear && event.xselectionclear.window == window_) {
        std::lock_guard lock(mutex_);
        owning_ = false;  // another program has the clipboard now
        changed_.notify_all();
      }
    }
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
    }
    bool ownRequested = false;
    {
      std::lock_guard lock(mutex_);
      ownRequested = ownRequested_;
    }
    if (ownRequested) {
      TakeOwnership();
      // The round trips in TakeOwnership may have moved events from the socket into Xlib's queue;
      // going round again handles them before the poll can sleep.
      continue;
    }
    // The poll has no timeout, so the pipe is what lets Offer and the destructor interrupt it
    // while no X event comes.
    pollfd watched[2] = {{ConnectionNumber(display_.get()), POLLIN, 0},
                         {wakeRead_.Get(), POLLIN, 0}};
    ::poll(watched, 2, -1);
    if (watched[1].revents & POLLIN) {
      char drained[64];
      // Several wakes may collapse into one, since the flags carry the request. They are read
      // again after this drain, and a later wake ends the next poll at once.
      while (::read(wakeRead_.Get(), drained, sizeof drained) > 0) {
      }
    }
  }
  // Nothing more is served: a delivery waiting for the paste stops waiting.
  served_.ConnectionLost();
}

std::unique_ptr<TextClipboard> MakeXClipboard() {
  return std::make_unique<ClipboardOwnerX11>();
}

}  // namespace cardwedge
