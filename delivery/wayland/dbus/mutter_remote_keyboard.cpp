#include "mutter_remote_keyboard.h"

#include <QDBusError>
#include <QDBusObjectPath>
#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "dbus_error_text.h"
#include "desktop.h"

namespace cardwedge {
namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kPath = QStringLiteral("/org/gnome/Mutter/RemoteDesktop");
const QString kInterface = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kSessionInterface = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");

const DBusService kMutter{
    "GNOME's remote-desktop interface",
    "no org.gnome.Mutter.RemoteDesktop on the session bus; not a GNOME session?"};

// Mutter ends a session when the user stops it from the screen-sharing indicator, which shows for
// as long as the program holds one.
constexpr char kSessionStopped[] =
    "GNOME stopped the program's remote-desktop session (with the screen-sharing indicator?)";

}  // namespace

MutterRemoteKeyboard::MutterRemoteKeyboard(QDBusConnection bus, int callTimeoutMs, int settleMs)
    : bus_(std::move(bus)),
      callTimeoutMs_(callTimeoutMs),
      settleMs_(settleMs),
      watch_(bus_, {kService}, "GNOME's remote-desktop service") {
  if (!bus_.isConnected()) {
    throw DesktopError(
        "no D-Bus session bus, so GNOME's remote-desktop interface is not "
        "available: " +
        bus_.lastError().message().toStdString());
  }
  Open();
}

MutterRemoteKeyboard::~MutterRemoteKeyboard() {
  StopQuietly();
}

void MutterRemoteKeyboard::Open() {
  const QDBusMessage created =
      Call(kPath, kInterface, QStringLiteral("CreateSession"), {}, "creating a session");
  const QVariantList out = created.arguments();
  if (out.isEmpty() || !out.first().canConvert<QDBusObjectPath>()) {
    throw DesktopError("GNOME remote keyboard: CreateSession returned no session path");
  }
  sessionPath_ = out.first().value<QDBusObjectPath>().path();

  watch_.Watch(kService, sessionPath_, kSessionInterface, kSessionStopped);
  try {
    Call(sessionPath_, kSessionInterface, QStringLiteral("Start"), {}, "starting the session");
    // The first key of a fresh session makes mutter hand the session's keymap
    // to the clients (Xwayland recompiles it), and keys sent in the next few
    // milliseconds are lost: measured 1-4 lost keys without a pause, none
    // with 20 ms or more. So spend a lone Ctrl tap and let that settle. Not
    // Shift: fcitx and ibus-pinyin switch Chinese/English on a Shift tap.
    SendKey(kEvdevLeftCtrl, true);
    SendKey(kEvdevLeftCtrl, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs_));
  } catch (...) {
    StopQuietly();
    throw;
  }
}

void MutterRemoteKeyboard::StopQuietly() {
  if (sessionPath_.isEmpty()) return;
  watch_.Forget();
  // Short, bounded, errors ignored: a session that is already gone is fine.
  QDBusMessage stop = QDBusMessage::createMethodCall(kService, sessionPath_, kSessionInterface,
                                                     QStringLiteral("Stop"));
  bus_.call(stop, QDBus::Block, std::min(callTimeoutMs_, 1000));
  sessionPath_.clear();
}

void MutterRemoteKeyboard::ThrowIfEnded() {
  if (sessionPath_.isEmpty()) return;
  const std::string ended = watch_.EndedReason();
  if (ended.empty()) return;
  StopQuietly();
  throw DesktopError(ended);
}

void MutterRemoteKeyboard::PrepareSession() {
  ThrowIfEnded();
  if (sessionPath_.isEmpty()) Open();
}

void MutterRemoteKeyboard::DropSession() {
  StopQuietly();
}

void MutterRemoteKeyboard::SendKey(std::uint32_t evdevCode, bool pressed) {
  if (sessionPath_.isEmpty()) throw DesktopError("GNOME remote keyboard: no session open");
  // mutter refuses keys for a closed session, in words that would not say who closed it.
  ThrowIfEnded();
  Call(sessionPath_, kSessionInterface, QStringLiteral("NotifyKeyboardKeycode"),
       {QVariant::fromValue(static_cast<uint>(evdevCode)), QVariant(pressed)}, "sending a key");
}

QDBusMessage MutterRemoteKeyboard::Call(const QString& path, const QString& interface,
                                        const QString& method, const QVariantList& args,
                                        const char* what) {
  QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
  message.setArguments(args);
  // QDBus::Block waits in QtDBus's own thread: no nested event loop here.
  QDBusMessage reply = bus_.call(message, QDBus::Block, callTimeoutMs_);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    // A session that fails a call is given up; the next card opens a new one.
    if (path != kPath) StopQuietly();
    throw DesktopError(DescribeDBusError(kMutter, what, QDBusError(reply)));
  }
  return reply;
}

}  // namespace cardwedge
