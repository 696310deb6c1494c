#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantMap>
#include <memory>

#include "key_injector.h"

class QThread;

namespace cardwedge {

class PortalResponseWaiter;

// Types keys through the desktop portal (org.freedesktop.portal.RemoteDesktop),
// the way that works on KDE and other desktops with a portal backend. The
// portal answers each request with a Request.Response signal, so this class
// has to wait for signals while its caller's thread is blocked.
//
// It uses its own D-Bus connection: the portal ties the session to the
// caller's unique name, so dropping the connection in the destructor also
// ends the session even if Close() got lost.
class PortalRemoteKeyboard final : public KeyInjector {
 public:
  struct Options {
    QString restoreToken;           // from the previous run; empty for none
    unsigned persistMode = 2;       // 2 = until revoked, so one consent lasts
    int callTimeoutMs = 2000;       // plain method calls
    int responseTimeoutMs = 60000;  // Start may wait for the user to click
  };

  // Runs CreateSession, SelectDevices (keyboard) and Start. Throws
  // DesktopError with a readable reason on any failure or refusal.
  explicit PortalRemoteKeyboard(const Options& options);
  ~PortalRemoteKeyboard() override;

  PortalRemoteKeyboard(const PortalRemoteKeyboard&) = delete;
  PortalRemoteKeyboard& operator=(const PortalRemoteKeyboard&) = delete;

  // Token to store for the next run (single use); empty when not offered.
  QString RestoreToken() const { return restoreToken_; }

  void SendKey(std::uint32_t evdevCode, bool pressed) override;

 private:
  QString NewToken();
  QString RequestPath(const QString& token) const;
  // Calls a request-style method and waits for its Response; returns results.
  QVariantMap Request(const QString& method, const QVariantList& argsBeforeOptions,
                      QVariantMap options, const QVariantList& argsAfterOptions, const char* what);
  QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                    const QVariantList& args, const char* what);
  void Close();

  Options options_;
  QString connectionName_;
  std::unique_ptr<QDBusConnection> bus_;
  std::unique_ptr<QThread> thread_;
  PortalResponseWaiter* waiter_ = nullptr;  // lives on thread_
  QString senderToken_;
  QString sessionHandle_;
  QString restoreToken_;
  unsigned version_ = 0;
  unsigned tokenCounter_ = 0;
};

}  // namespace cardwedge
