/*
 * Turns the environment into one file path, then reads and rewrites that file as a single line; an
 * empty path turns both reading and saving into no-ops.
 */
#include "portal_restore_token.h"

#include <fcntl.h>

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

#include "file_replacement.h"
#include "unique_fd.h"

namespace cardwedge {

PortalRestoreToken PortalRestoreToken::ForThisUser() {
  std::filesystem::path state;
  // An empty or relative value falls through to HOME: "state" with HOME=/home/u gives
  // /home/u/.local/state.
  if (const char* xdgState = std::getenv("XDG_STATE_HOME"); xdgState && *xdgState == '/') {
    state = xdgState;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    state = std::filesystem::path(home) / ".local" / "state";
  } else {
    return PortalRestoreToken({});
  }
  return PortalRestoreToken(state / "cardwedge" / "portal-restore-token");
}

std::string PortalRestoreToken::Read() const {
  if (!Kept()) return {};
  std::ifstream in(file_);
  std::string token;
  // If the file could not be opened, this fails without throwing and leaves the token empty.
  std::getline(in, token);
  return token;
}

void PortalRestoreToken::Save(const std::string& token) const {
  if (!Kept()) return;
  std::error_code error;
  // The error_code overload reports failure without throwing filesystem_error.
  std::filesystem::create_directories(file_.parent_path(), error);
  // Made for the user alone before the first token goes in: the replacement keeps a file's mode.
  UniqueFd(::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  // Read() stops at this newline and drops it.
  const std::string_view pieces[] = {token, "\n"};
  try {
    ReplaceFileContent(file_, pieces);
  } catch (const std::system_error&) {
    // The user consents again next time.
  }
}

}  // namespace cardwedge
