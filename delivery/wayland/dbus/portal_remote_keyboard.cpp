#include "portal_remote_keyboard.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <QRandomGenerator>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

#include "dbus_error_text.h"
#include "desktop.h"
#include "session_end_watch.h"

namespace cardwedge {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");
constexpr char kBackendPrefix[] = "org.freedesktop.impl.portal.desktop.";
constexpr unsigned kDeviceKeyboard = 1;

const DBusService kPortal{"the desktop portal",
                          "no org.freedesktop.portal.Desktop on the session bus"};

// The answers of a request (org.freedesktop.portal.Request.Response).
constexpr unsigned kResponseSuccess = 0;
constexpr unsigned kResponseCancelled = 1;  // the user refused: the dialog's Cancel or Escape

constexpr char kTypingNotAllowed[] = "the desktop did not allow typing: ";

// The desktop's answer to Start, where it asks the user: no keyboard for now. The user may
// answer otherwise when asked again.
class TypingNotAllowed : public DesktopError {
 public:
  explicit TypingNotAllowed(const std::string& cause)
      : DesktopError(kTypingNotAllowed + cause +
                     "; start auto-swipe mode again, and the next card asks again") {}
};

}  // namespace

// Receives Request.Response for the one request currently awaited, on a thread of its own.
class PortalResponseWaiter : public QObject {
  Q_OBJECT

 public:
  void Arm(const QString& path) {
    std::lock_guard lock(mutex_);
    path_ = path;
    done_ = false;
    response_ = 0;
    results_.clear();
  }

  // The caller sleeps here; the slot runs on the private thread.
  bool WaitBlocking(int timeoutMs) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return done_; });
  }

  unsigned response() {
    std::lock_guard lock(mutex_);
    return response_;
  }
  QVariantMap results() {
    std::lock_guard lock(mutex_);
    return results_;
  }

 public slots:
  void OnResponse(uint response, const QVariantMap& results, const QDBusMessage& message) {
    {
      std::lock_guard lock(mutex_);
      if (message.path() != path_ || done_) return;
      response_ = response;
      results_ = results;
      done_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  QString path_;
  bool done_ = false;
  unsigned response_ = 0;
  QVariantMap results_;
};

PortalRemoteKeyboard::PortalRemoteKeyboard(const Options& options) : options_(options) {
  if (QCoreApplication::instance() == nullptr) {
    throw DesktopError("desktop portal: a QCoreApplication must exist before use");
  }
  connectionName_ =
      QStringLiteral("cardwedge-portal-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
  bus_ = std::make_unique<QDBusConnection>(
      QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_));
  if (!bus_->isConnected()) {
    const std::string reason = bus_->lastError().message().toStdString();
    bus_.reset();
    QDBusConnection::disconnectFromBus(connectionName_);
    throw DesktopError("no D-Bus session bus, so the desktop portal is not available: " + reason);
  }
  // Request paths are predictable from our unique name: ":1.42" -> "1_42".
  senderToken_ = bus_->baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));

  // The answers come as signals while our caller's thread is blocked: an object on a thread of
  // its own receives them, and nothing re-enters the caller's event loop.
  waiter_ = new PortalResponseWaiter;
  thread_ = std::make_unique<QThread>();
  thread_->setObjectName(QStringLiteral("portal-responses"));
  waiter_->moveToThread(thread_.get());
  thread_->start();
  // The portal itself and its desktop backends (org.freedesktop.impl.portal.desktop.kde, …).
  watch_ = std::make_unique<SessionEndWatch>(
      *bus_, QStringList{kService, QLatin1String(kBackendPrefix)}, "the desktop portal's service");

  try {
    const QDBusMessage versionReply =
        Call(kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
             {kInterface, QStringLiteral("version")}, "asking the portal version");
    version_ = versionReply.arguments().value(0).value<QDBusVariant>().variant().toUInt();
    OpenSession();
  } catch (const TypingNotAllowed& refused) {
    // The portal works; its user said no, this time. The first card is not typed, with the
    // reason, and the one after the start button asks again.
    refusal_ = refused.what();
  } catch (...) {
    Shutdown();
    throw;
  }
}

void PortalRemoteKeyboard::OpenSession() {
  try {
    QVariantMap createOptions;
    createOptions.insert(QStringLiteral("session_handle_token"), NewToken());
    const QVariantMap created =
        Request(QStringLiteral("CreateSession"), {}, createOptions, {}, "creating a session");
    // Documented as an object path, but portals have sent a plain string.
    const QVariant handle = created.value(QStringLiteral("session_handle"));
    sessionHandle_ = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                          : handle.toString();
    if (sessionHandle_.isEmpty()) {
      throw DesktopError("desktop portal: CreateSession gave no session handle");
    }
    watch_->Watch(kService, sessionHandle_, kSessionInterface,
                  "the desktop portal closed the program's keyboard session");
    const QVariant session = QVariant::fromValue(QDBusObjectPath(sessionHandle_));

    QVariantMap selectOptions;
    selectOptions.insert(QStringLiteral("types"), QVariant::fromValue(uint{kDeviceKeyboard}));
    if (version_ >= 2) {
      selectOptions.insert(QStringLiteral("persist_mode"),
                           QVariant::fromValue(uint{options_.persistMode}));
      if (!options_.restoreToken.isEmpty()) {
        selectOptions.insert(QStringLiteral("restore_token"), options_.restoreToken);
      }
    }
    Request(QStringLiteral("SelectDevices"), {session}, selectOptions, {},
            "selecting the keyboard");

    // Here the desktop may ask its user (Plasma 6 shows a dialog at the first start).
    const QVariantMap started = Request(QStringLiteral("Start"), {session, QString()}, {}, {},
                                        "starting the session", Asks::kUser);
    const uint devices = started.value(QStringLiteral("devices")).toUInt();
    if ((devices & kDeviceKeyboard) == 0) {
      throw DesktopError("desktop portal: keyboard access was not granted");
    }
    const QString restoreToken = started.value(QStringLiteral("restore_token")).toString();
    if (!restoreToken.isEmpty()) {
      options_.restoreToken = restoreToken;
      if (options_.keepRestoreToken) options_.keepRestoreToken(restoreToken);
    }
  } catch (...) {
    CloseSession();
    throw;
  }
}

PortalRemoteKeyboard::~PortalRemoteKeyboard() {
  Shutdown();
}

void PortalRemoteKeyboard::CloseSession() {
  if (!bus_ || sessionHandle_.isEmpty()) return;
  watch_->Forget();
  // Short, bounded, errors ignored: a session that is already gone is fine.
  QDBusMessage close = QDBusMessage::createMethodCall(kService, sessionHandle_, kSessionInterface,
                                                      QStringLiteral("Close"));
  bus_->call(close, QDBus::Block, std::min(options_.callTimeoutMs, 1000));
  sessionHandle_.clear();
}

void PortalRemoteKeyboard::Shutdown() {
  CloseSession();
  if (thread_) {
    thread_->quit();
    thread_->wait(2000);
    thread_.reset();
  }
  watch_.reset();
  // Its thread has finished, so deleting it here is safe.
  delete waiter_;
  waiter_ = nullptr;
  if (bus_) {
    bus_.reset();
    QDBusConnection::disconnectFromBus(connectionName_);
  }
}

QString PortalRemoteKeyboard::NewToken() {
  return QStringLiteral("cardwedge%1_%2")
      .arg(++tokenCounter_)
      .arg(QRandomGenerator::global()->bounded(1u << 30));
}

QString PortalRemoteKeyboard::RequestPath(const QString& token) const {
  return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(senderToken_, token);
}

QVariantMap PortalRemoteKeyboard::Request(const QString& method,
                                          const QVariantList& argsBeforeOptions,
                                          QVariantMap options, const QVariantList& argsAfterOptions,
                                          const char* what, Asks asks) {
  const QString token = NewToken();
  options.insert(QStringLiteral("handle_token"), token);
  const QString path = RequestPath(token);

  // Subscribe on the predicted path before calling: the answer may come
  // before the method reply does.
  waiter_->Arm(path);
  const char* slot = SLOT(OnResponse(uint, QVariantMap, QDBusMessage));
  bus_->connect(kService, path, kRequestInterface, QStringLiteral("Response"), waiter_, slot);

  QVariantMap results;
  try {
    QVariantList args = argsBeforeOptions;
    args << options << argsAfterOptions;
    const QDBusMessage reply = Call(kPath, kInterface, method, args, what);
    const QString handle = reply.arguments().value(0).value<QDBusObjectPath>().path();
    if (handle != path) {
      // Portals older than 0.9 choose their own path; follow it.
      waiter_->Arm(handle);
      bus_->connect(kService, handle, kRequestInterface, QStringLiteral("Response"), waiter_, slot);
    }
    const bool answered = waiter_->WaitBlocking(options_.responseTimeoutMs);
    if (handle != path) {
      bus_->disconnect(kService, handle, kRequestInterface, QStringLiteral("Response"), waiter_,
                       slot);
    }
    if (!answered) {
      // Closing the request closes the desktop's dialog, if it shows one.
      QDBusMessage close = QDBusMessage::createMethodCall(kService, handle, kRequestInterface,
                                                          QStringLiteral("Close"));
      bus_->call(close, QDBus::Block, 1000);
      if (asks == Asks::kUser) {
        throw TypingNotAllowed("nobody answered its question within " +
                               std::to_string(options_.responseTimeoutMs / 1000) + " s");
      }
      throw DesktopError(std::string("desktop portal: no answer while ") + what);
    }
    const unsigned response = waiter_->response();
    if (response == kResponseSuccess) {
      results = waiter_->results();
    } else if (asks == Asks::kUser) {
      throw TypingNotAllowed(response == kResponseCancelled
                                 ? "keyboard access was refused in its dialog"
                                 : "its dialog was closed without an answer, or the desktop "
                                   "portal ended the request");
    } else if (response == kResponseCancelled) {
      throw DesktopError(std::string("desktop portal: the request was cancelled while ") + what);
    } else {
      throw DesktopError(std::string("desktop portal: request ended while ") + what);
    }
  } catch (...) {
    bus_->disconnect(kService, path, kRequestInterface, QStringLiteral("Response"), waiter_, slot);
    throw;
  }
  bus_->disconnect(kService, path, kRequestInterface, QStringLiteral("Response"), waiter_, slot);
  return results;
}

void PortalRemoteKeyboard::ThrowIfEnded() {
  // With no session open there is none to end: the portal closes the session of a refused Start
  // too, and the next OpenSession forgets that.
  if (sessionHandle_.isEmpty()) return;
  const std::string ended = watch_->EndedReason();
  if (ended.empty()) return;
  CloseSession();
  throw DesktopError(ended);
}

void PortalRemoteKeyboard::PrepareSession() {
  ThrowIfEnded();
  if (!refusal_.empty()) throw DesktopError(std::exchange(refusal_, {}));
  if (sessionHandle_.isEmpty()) OpenSession();
}

void PortalRemoteKeyboard::DropSession() {
  CloseSession();
}

void PortalRemoteKeyboard::SendKey(std::uint32_t evdevCode, bool pressed) {
  if (sessionHandle_.isEmpty()) throw DesktopError("desktop portal: no keyboard session open");
  // The portal accepts keys for a session whose backend has forgotten it, and drops them.
  ThrowIfEnded();
  Call(kPath, kInterface, QStringLiteral("NotifyKeyboardKeycode"),
       {QVariant::fromValue(QDBusObjectPath(sessionHandle_)), QVariantMap(),
        QVariant::fromValue(static_cast<int>(evdevCode)),
        QVariant::fromValue(static_cast<uint>(pressed ? 1 : 0))},
       "sending a key");
}

QDBusMessage PortalRemoteKeyboard::Call(const QString& path, const QString& interface,
                                        const QString& method, const QVariantList& args,
                                        const char* what) {
  if (!bus_) throw DesktopError("desktop portal: keyboard already closed");
  QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
  message.setArguments(args);
  const QDBusMessage reply = bus_->call(message, QDBus::Block, options_.callTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    throw DesktopError(DescribeDBusError(kPortal, what, QDBusError(reply)));
  }
  return reply;
}

}  // namespace cardwedge

#include "portal_remote_keyboard.moc"
