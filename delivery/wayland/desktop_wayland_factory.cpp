/*
 * Picks the parts of a Wayland delivery at run time: a way to type first, then a way to set the
 * clipboard, each candidate built in turn until one does not raise. A DesktopError from a
 * candidate is noted in a list and the next one is tried, so building a candidate is also the test
 * for it. With both parts found they go into a DesktopWayland and the notes are dropped; with
 * either missing, the notes become the text of an UnavailableDesktop.
 */
#include "desktop_wayland_factory.h"

#include <sstream>
#include <string>
#include <vector>

#include "data_control_clipboard.h"
#include "desktop_wayland.h"
#include "fetching_program.h"
#include "mutter_remote_keyboard.h"
#include "portal_remote_keyboard.h"
#include "portal_restore_token.h"
#include "text_clipboard.h"
#include "unavailable_desktop.h"
#include "virtual_keyboard.h"
#include "wayland_connection.h"
#include "x_clipboard.h"

namespace cardwedge {
namespace {

std::shared_ptr<KeyInjector> MakePortalKeyboard() {
  const PortalRestoreToken kept = PortalRestoreToken::ForThisUser();
  PortalRemoteKeyboard::Options options;
  if (kept.Kept()) {
    options.restoreToken = QString::fromStdString(kept.Read());
    options.keepRestoreToken = [kept](const QString& token) { kept.Save(token.toStdString()); };
  }
  return std::make_shared<PortalRemoteKeyboard>(options);
}

// Puts "; " between the reasons, none before the first: {"a", "b"} gives "a; b", an empty list
// gives "".
std::string Join(const std::vector<std::string>& reasons) {
  std::ostringstream text;
  for (std::size_t i = 0; i < reasons.size(); ++i) text << (i == 0 ? "" : "; ") << reasons[i];
  return text.str();
}

}  // namespace

std::unique_ptr<Desktop> MakeWaylandDesktop(ApplicationWindows windows, std::ostream* diagnostics) {
  std::vector<std::string> refusals;
  // One connection of our own for the data-control clipboard and the virtual keyboard.
  std::shared_ptr<WaylandConnection> connection;
  // Without a connection the two candidates that need it are skipped, not failed, so this refusal
  // stands for both in the message.
  try {
    connection = std::make_shared<WaylandConnection>();
  } catch (const DesktopError& error) {
    refusals.push_back(error.what());
  }

  std::shared_ptr<KeyInjector> keys;
  if (connection) {
    try {
      keys = std::make_shared<VirtualKeyboard>(connection);
    } catch (const DesktopError& error) {
      refusals.push_back(error.what());
    }
  }
  // Tested again before each candidate, so a later one is built only when those before it raised.
  if (!keys) {
    try {
      keys = std::make_shared<MutterRemoteKeyboard>();
    } catch (const DesktopError& error) {
      refusals.push_back(error.what());
    }
  }
  if (!keys) {
    try {
      keys = MakePortalKeyboard();
    } catch (const DesktopError& error) {
      refusals.push_back(error.what());
    }
  }
  if (!keys) {
    return std::make_unique<UnavailableDesktop>("no way to type on this Wayland desktop: " +
                                                Join(refusals));
  }

  std::shared_ptr<TextClipboard> clipboard;
  bool bridged = false;
  if (connection) {
    try {
      clipboard = std::make_shared<DataControlClipboard>(connection);
    } catch (const DesktopError& error) {
      refusals.push_back(error.what());
    }
  }
  if (!clipboard) {
    try {
      // Our X selection, through Xwayland: the compositor hands it to its Wayland clients.
      clipboard = MakeXClipboard();
      // Set only once the X selection exists: it makes the judge take the compositor's first fetch
      // of each text for its copy, not for a paste.
      bridged = true;
    } catch (const DesktopError& xError) {
      refusals.push_back(std::string("X selection: ") + xError.what());
    }
  }
  if (!clipboard) {
    return std::make_unique<UnavailableDesktop>(
        "no way to set the clipboard on this Wayland desktop: " + Join(refusals));
  }
  PasteJudge::Compositor compositor;
  // With no connection the process stays -1, the default the judge's struct has for it.
  compositor.process = connection ? connection->CompositorProcess() : -1;
  compositor.bridgeCopiesEachText = bridged;
  return std::make_unique<DesktopWayland>(clipboard, keys, std::move(windows), compositor,
                                          &FetchingPrograms::Running, diagnostics);
}

}  // namespace cardwedge
