#include "desktop_wayland_factory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data_control_clipboard.h"
#include "desktop_wayland.h"
#include "mutter_remote_keyboard.h"
#include "portal_remote_keyboard.h"
#include "unavailable_desktop.h"
#include "unique_fd.h"
#include "virtual_keyboard.h"
#include "wayland_connection.h"
#include "x_clipboard.h"

namespace cardwedge {
namespace {

// Where the portal's restore token is kept between runs: beside the user's other state, not in
// sserver.ini, which belongs to the program's folder.
std::filesystem::path RestoreTokenFile() {
  std::filesystem::path state;
  if (const char* xdgState = std::getenv("XDG_STATE_HOME"); xdgState && *xdgState == '/') {
    state = xdgState;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    state = std::filesystem::path(home) / ".local" / "state";
  } else {
    return {};
  }
  return state / "cardwedge" / "portal-restore-token";
}

std::string ReadRestoreToken(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string token;
  std::getline(in, token);
  return token;
}

// Written to a new file and renamed over the old one, readable by the user alone: the token
// lets this program type without asking again.
void SaveRestoreToken(const std::filesystem::path& file, const std::string& token) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  const std::filesystem::path temporary = file.string() + ".new";
  UniqueFd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!out.Valid()) return;  // the user consents again next time
  const std::string line = token + "\n";
  if (::write(out.Get(), line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
      ::fsync(out.Get()) != 0) {
    return;
  }
  std::filesystem::rename(temporary, file, error);
}

std::shared_ptr<KeyInjector> MakePortalKeyboard() {
  const std::filesystem::path tokenFile = RestoreTokenFile();
  PortalRemoteKeyboard::Options options;
  if (!tokenFile.empty()) {
    options.restoreToken = QString::fromStdString(ReadRestoreToken(tokenFile));
    options.keepRestoreToken = [tokenFile](const QString& token) {
      SaveRestoreToken(tokenFile, token.toStdString());
    };
  }
  return std::make_shared<PortalRemoteKeyboard>(options);
}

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
      bridged = true;
    } catch (const DesktopError& xError) {
      refusals.push_back(std::string("X selection: ") + xError.what());
    }
  }
  if (!clipboard) {
    return std::make_unique<UnavailableDesktop>(
        "no way to set the clipboard on this Wayland desktop: " + Join(refusals));
  }
  return std::make_unique<DesktopWayland>(clipboard, keys, std::move(windows), bridged,
                                          diagnostics);
}

}  // namespace cardwedge
