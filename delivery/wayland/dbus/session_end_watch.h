#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

class QThread;

namespace cardwedge {

// Hears that the desktop ended a remote-desktop session of ours: the session's Closed signal, or
// the service behind it stopping or restarting (which forgets the session while its front may go
// on taking keys). It listens on a thread of its own, so the news does not wait for the caller's
// event loop, which does not run while a card is delivered; the keyboard asks before each card
// and each key. Both D-Bus keyboards (mutter's and the portal's) learn so of an ended session.
class SessionEndWatch {
 public:
  // `services`: the names whose owner going away ends the session; one ending in '.' stands for
  // every name it begins. `whose`: how a message names them ("the desktop portal's service").
  SessionEndWatch(QDBusConnection bus, QStringList services, std::string whose);
  ~SessionEndWatch();
  SessionEndWatch(const SessionEndWatch&) = delete;
  SessionEndWatch& operator=(const SessionEndWatch&) = delete;

  // Watches the session at `path` from now on: its Closed signal on `interface` ends it, for the
  // reason `closed`.
  void Watch(const QString& service, const QString& path, const QString& interface,
             const std::string& closed);
  // Stops watching (the session is closed, or was never opened) and forgets what ended it.
  void Forget();
  // Why the watched session ended, with what to do about it; empty while it lives.
  std::string EndedReason() const;

  class Listener;

 private:
  QDBusConnection bus_;
  std::unique_ptr<QThread> thread_;
  Listener* listener_;  // lives on thread_
  QString service_, path_, interface_;
};

}  // namespace cardwedge
