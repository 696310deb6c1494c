#include "running_instance_qt.h"

#include <fcntl.h>
#include <sys/file.h>

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <iostream>

namespace cardwedge {
namespace {

// A running program that has its lock but does not listen yet is given this long.
constexpr int kConnectAttempts = 20;
constexpr int kConnectWaitMs = 250;

}  // namespace

RunningInstanceQt::RunningInstanceQt() {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  const QString lockPath = QDir(runtime).filePath("cardwedge.lock");
  socketPath_ = QDir(runtime).filePath("cardwedge.socket");
  lock_.Reset(::open(QFile::encodeName(lockPath).constData(),
                     O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  // The lock goes with the process, however it ends: a killed program never blocks the next.
  if (lock_.Valid() && ::flock(lock_.Get(), LOCK_EX | LOCK_NB) == 0) {
    claimed_ = true;
    return;
  }
  if (lock_.Valid() && errno == EWOULDBLOCK) return;
  std::cerr << "cardwedge: cannot lock " << lockPath.toStdString() << " (" << std::strerror(errno)
            << "); a second start will not be noticed\n";
  claimed_ = true;
}

void RunningInstanceQt::ListenForLaterStarts(std::function<void()> bringForward) {
  // A socket left by a killed program is ours to replace: we hold the lock.
  QLocalServer::removeServer(socketPath_);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(socketPath_)) {
    std::cerr << "cardwedge: cannot listen on " << socketPath_.toStdString() << ": "
              << server_.errorString().toStdString() << "\n";
    return;
  }
  QObject::connect(&server_, &QLocalServer::newConnection, [this, bringForward] {
    while (QLocalSocket* start = server_.nextPendingConnection()) {
      start->disconnectFromServer();
      start->deleteLater();
      bringForward();
    }
  });
}

bool RunningInstanceQt::AskRunningProgramForward() const {
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (socket.waitForConnected(kConnectWaitMs)) {
      socket.disconnectFromServer();
      return true;
    }
    QThread::msleep(kConnectWaitMs);
  }
  return false;
}

}  // namespace cardwedge
