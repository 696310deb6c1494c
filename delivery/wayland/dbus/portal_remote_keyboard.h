#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <string>

#include "key_injector.h"

class QThread;

namespace cardwedge {

class PortalResponseWaiter;
class SessionEndWatch;

// Types keys through the desktop portal (org.freedesktop.portal.RemoteDesktop),
// the way that works on KDE and other desktops with a portal backend. The
// portal answers each request with a Request.Response signal, so this class
// has to wait for signals while its caller's thread is blocked.
//
// It uses its own D-Bus connection: the portal ties the session to the
// caller's unique name, so dropping the connection in the destructor also
// ends the session even if its Close got lost.
//
// A session ends without our asking when the portal closes it (its Closed
// signal) or when the portal or its desktop backend stops or restarts: KDE's
// backend is started on demand and forgets its sessions when it restarts,
// while the portal goes on accepting keys for them and drops them. Both are
// watched on the same thread as the answers.
class PortalRemoteKeyboard final : public KeyInjector {
 public:
  struct Options {
    QString restoreToken;  // from the previous session; empty for none
    // Keeps the token each started session gives for the next one (single use), so that the
    // user's consent outlives the session and the run.
    std::function<void(const QString&)> keepRestoreToken;
    unsigned persistMode = 2;       // 2 = until revoked, so one consent lasts
    int callTimeoutMs = 2000;       // plain method calls
    int responseTimeoutMs = 60000;  // Start may wait for the user to click
  };

  // Opens a session (CreateSession, SelectDevices for the keyboard, Start). Throws DesktopError
  // with a readable reason when the portal cannot open one. Where the desktop asks its user and
  // gets no yes (refused, its dialog closed, no answer in time), the portal still works: that
  // reason, "the desktop did not allow typing: …", is kept and raised by the first card's
  // PrepareSession, and the next card asks again.
  explicit PortalRemoteKeyboard(const Options& options);
  ~PortalRemoteKeyboard() override;

  PortalRemoteKeyboard(const PortalRemoteKeyboard&) = delete;
  PortalRemoteKeyboard& operator=(const PortalRemoteKeyboard&) = delete;

  void PrepareSession() override;
  void SendKey(std::uint32_t evdevCode, bool pressed) override;
  void DropSession() override;

 private:
  void OpenSession();
  void CloseSession();
  // Raises, once, why the desktop ended our open session; the next card opens a new one.
  void ThrowIfEnded();
  QString NewToken();
  QString RequestPath(const QString& token) const;
  // Whether the desktop may ask its user before it answers a request.
  enum class Asks { kNobody, kUser };
  // Calls a request-style method and waits for its Response; returns results. A request that
  // asks the user and gets no yes raises "the desktop did not allow typing: …".
  QVariantMap Request(const QString& method, const QVariantList& argsBeforeOptions,
                      QVariantMap options, const QVariantList& argsAfterOptions, const char* what,
                      Asks asks = Asks::kNobody);
  QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                    const QVariantList& args, const char* what);
  void Shutdown();  // closes the session, stops the thread, drops the connection

  Options options_;
  QString connectionName_;
  std::unique_ptr<QDBusConnection> bus_;
  std::unique_ptr<QThread> thread_;
  PortalResponseWaiter* waiter_ = nullptr;  // lives on thread_
  std::unique_ptr<SessionEndWatch> watch_;
  QString senderToken_;
  QString sessionHandle_;  // empty: no session open
  unsigned version_ = 0;
  unsigned tokenCounter_ = 0;
  std::string refusal_;  // the desktop's no at the start, for the first card to raise
};

}  // namespace cardwedge
