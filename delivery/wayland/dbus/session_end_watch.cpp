#include "session_end_watch.h"

#include <QDBusMessage>
#include <QObject>
#include <QThread>
#include <algorithm>
#include <mutex>

namespace cardwedge {
namespace {

constexpr char kWhatToDo[] = "; start auto-swipe mode again to open a new one";

}  // namespace

// Receives the signals on the watch's thread and keeps the first reason, for the caller's thread.
class SessionEndWatch::Listener : public QObject {
  Q_OBJECT

 public:
  Listener(QStringList services, std::string whose)
      : services_(std::move(services)), whose_(std::move(whose)) {}

  void Watch(const QString& path, const std::string& closed) {
    std::lock_guard lock(mutex_);
    path_ = path;
    closed_ = closed;
    endedReason_.clear();
  }
  void Forget() {
    std::lock_guard lock(mutex_);
    path_.clear();
    endedReason_.clear();
  }
  std::string EndedReason() {
    std::lock_guard lock(mutex_);
    return endedReason_;
  }

 public slots:
  void OnClosed(const QDBusMessage& message) {
    std::lock_guard lock(mutex_);
    // A session closed before we forgot it may still send its signal.
    if (message.path() == path_) End(closed_);
  }
  void OnServiceOwnerChanged(const QString& service, const QString& oldOwner, const QString&) {
    if (oldOwner.isEmpty()) return;  // started, not stopped
    const bool ours = std::any_of(services_.begin(), services_.end(), [&](const QString& name) {
      return name.endsWith(QLatin1Char('.')) ? service.startsWith(name) : service == name;
    });
    if (!ours) return;
    std::lock_guard lock(mutex_);
    if (path_.isEmpty()) return;
    End(whose_ + " " + service.toStdString() +
        " stopped or restarted, which ended the program's keyboard session");
  }

 private:
  void End(const std::string& reason) {
    if (endedReason_.empty()) endedReason_ = reason + kWhatToDo;
  }

  const QStringList services_;
  const std::string whose_;
  std::mutex mutex_;
  QString path_;  // the watched session; empty: none
  std::string closed_;
  std::string endedReason_;
};

SessionEndWatch::SessionEndWatch(QDBusConnection bus, QStringList services, std::string whose)
    : bus_(std::move(bus)),
      thread_(std::make_unique<QThread>()),
      listener_(new Listener(std::move(services), std::move(whose))) {
  thread_->setObjectName(QStringLiteral("session-end-watch"));
  listener_->moveToThread(thread_.get());
  // Every change of a name's owner: Qt 6.4's service watcher takes no namespace of names, and the
  // portal's backends' names differ per desktop.
  bus_.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
               listener_, SLOT(OnServiceOwnerChanged(QString, QString, QString)));
  thread_->start();
}

SessionEndWatch::~SessionEndWatch() {
  Forget();
  bus_.disconnect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
                  listener_, SLOT(OnServiceOwnerChanged(QString, QString, QString)));
  thread_->quit();
  thread_->wait(2000);
  // Its thread has finished, so deleting it here is safe.
  delete listener_;
}

void SessionEndWatch::Watch(const QString& service, const QString& path, const QString& interface,
                            const std::string& closed) {
  Forget();
  service_ = service;
  path_ = path;
  interface_ = interface;
  listener_->Watch(path, closed);
  // Before the session starts, so that one that dies at once is noticed.
  bus_.connect(service_, path_, interface_, QStringLiteral("Closed"), listener_,
               SLOT(OnClosed(QDBusMessage)));
}

void SessionEndWatch::Forget() {
  if (!path_.isEmpty()) {
    bus_.disconnect(service_, path_, interface_, QStringLiteral("Closed"), listener_,
                    SLOT(OnClosed(QDBusMessage)));
    path_.clear();
  }
  listener_->Forget();
}

std::string SessionEndWatch::EndedReason() const {
  return listener_->EndedReason();
}

}  // namespace cardwedge

#include "session_end_watch.moc"
