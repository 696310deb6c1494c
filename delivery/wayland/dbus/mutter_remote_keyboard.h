#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantList>

#include "key_injector.h"

namespace cardwedge {

// Types keys into whatever has the focus on a GNOME (mutter) session through
// mutter's own org.gnome.Mutter.RemoteDesktop interface. Mutter shows no
// consent dialog for it, but only the D-Bus peer that created a session may
// drive it, and the session dies with that peer's connection.
//
// All calls are synchronous with a bounded timeout and never spin an event
// loop, so they are safe from a UI handler that blocks its thread. The
// session's Closed signal (the user stopped it with GNOME's screen-sharing
// indicator) comes through the caller's event loop, which runs between cards.
class MutterRemoteKeyboard final : public QObject, public KeyInjector {
  Q_OBJECT

 public:
  // Raises DesktopError when the interface is missing or refuses us.
  // Blocks for about settleMs once, see Open().
  explicit MutterRemoteKeyboard(QDBusConnection bus = QDBusConnection::sessionBus(),
                                int callTimeoutMs = 2000, int settleMs = 150,
                                QObject* parent = nullptr);
  ~MutterRemoteKeyboard() override;

  MutterRemoteKeyboard(const MutterRemoteKeyboard&) = delete;
  MutterRemoteKeyboard& operator=(const MutterRemoteKeyboard&) = delete;

  void PrepareSession() override;
  // Keycodes rather than keysyms: mutter drops a keysym that the active layout group lacks
  // (XK_v under a Russian layout) without an error.
  void SendKey(std::uint32_t evdevCode, bool pressed) override;
  void DropSession() override;

 private slots:
  void OnClosed();

 private:
  void Open();
  void StopQuietly();
  QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                    const QVariantList& args, const char* what);

  QDBusConnection bus_;
  int callTimeoutMs_;
  int settleMs_;
  QString sessionPath_;  // empty: no session open
  // Why mutter ended our session since the last card; told once, at the next card.
  std::string endedReason_;
};

}  // namespace cardwedge
