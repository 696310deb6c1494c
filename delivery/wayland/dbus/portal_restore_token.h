#pragma once

#include <filesystem>
#include <string>

namespace cardwedge {

// The desktop portal's restore token: what lets the program type again after a restart without
// asking for the user's consent anew. Kept beside the user's other state
// ($XDG_STATE_HOME/cardwedge/portal-restore-token, else ~/.local/state/...), not in sserver.ini,
// which belongs to the program's folder; readable by the user alone.
class PortalRestoreToken {
 public:
  // The file under the user's state folder; none where neither XDG_STATE_HOME nor HOME is an
  // absolute path (then nothing is kept, and the user consents at every start).
  static PortalRestoreToken ForThisUser();
  explicit PortalRestoreToken(std::filesystem::path file) : file_(std::move(file)) {}

  bool Kept() const { return !file_.empty(); }
  // The token saved last; empty when there is none.
  std::string Read() const;
  // Replaces the saved token in one step that a crash cannot leave half done. A token that cannot
  // be saved is no error: the user is asked again at the next start.
  void Save(const std::string& token) const;

 private:
  std::filesystem::path file_;
};

}  // namespace cardwedge
