#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>

#include "key_injector.h"
#include "session_end_watch.h"

namespace cardwedge {

// Types keys into whatever has the focus on a GNOME (mutter) session through
// mutter's own org.gnome.Mutter.RemoteDesktop interface. Mutter shows no
// consent dialog for it, but only the D-Bus peer that created a session may
// drive it, and the session dies with that peer's connection.
//
// All calls are synchronous with a bounded timeout and never spin an event
// loop, so they are safe from a UI handler that blocks its thread. The
// session's end (the user stopped it with GNOME's screen-sharing indicator)
// is heard by a SessionEndWatch.
class MutterRemoteKeyboard final : public KeyInjector {
 public:
  // Raises DesktopError when the interface is missing or refuses us.
  // Blocks for about settleMs once, see Open().
  explicit MutterRemoteKeyboard(QDBusConnection bus = QDBusConnection::sessionBus(),
                                int callTimeoutMs = 2000, int settleMs = 150);
  ~MutterRemoteKeyboard() override;

  MutterRemoteKeyboard(const MutterRemoteKeyboard&) = delete;
  MutterRemoteKeyboard& operator=(const MutterRemoteKeyboard&) = delete;

  void PrepareSession() override;
  // Keycodes rather than keysyms: mutter drops a keysym that the active layout group lacks
  // (XK_v under a Russian layout) without an error.
  void SendKey(std::uint32_t evdevCode, bool pressed) override;
  void DropSession() override;

 private:
  void Open();
  void StopQuietly();
  // Raises, once, why mutter ended our open session; the next card opens a new one.
  void ThrowIfEnded();
  QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                    const QVariantList& args, const char* what);

  QDBusConnection bus_;
  int callTimeoutMs_;
  int settleMs_;
  QString sessionPath_;  // empty: no session open
  SessionEndWatch watch_;
};

}  // namespace cardwedge
