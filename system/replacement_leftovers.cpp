/*
 * Builds temporary names and finds them again in the target's folder through one shared prefix,
 * leaving to the caller's callback whether a match is still in use.
 */
#include "replacement_leftovers.h"

#include <string>
#include <system_error>

namespace cardwedge {
namespace {

// In the platform's own characters, so that no name is converted on the way.
std::filesystem::path::string_type TemporaryPrefix(const std::filesystem::path& file) {
  return file.filename().native() + std::filesystem::path(".saving-").native();
}

bool IsTemporaryName(const std::filesystem::path::string_type& name,
                     const std::filesystem::path::string_type& prefix) {
  static const std::filesystem::path::string_type digits =
      std::filesystem::path("0123456789").native();
  // At least one digit and nothing else after the prefix: "a.ini.saving-12" matches,
  // "a.ini.saving-" and "a.ini.saving-12x" do not.
  return name.size() > prefix.size() && name.starts_with(prefix) &&
         name.find_first_not_of(digits, prefix.size()) == std::filesystem::path::string_type::npos;
}

}  // namespace

std::filesystem::path ReplacementTemporary(const std::filesystem::path& file,
                                           std::uint32_t number) {
  return file.parent_path() /
         (TemporaryPrefix(file) + std::filesystem::path(std::to_string(number)).native());
}

void RemoveReplacementLeftovers(
    const std::filesystem::path& file,
    const std::function<void(const std::filesystem::path&)>& removeIfUnheld) {
  const std::filesystem::path::string_type prefix = TemporaryPrefix(file);
  std::error_code error;
  // The error code keeps an unreadable folder from throwing: the scan just ends, and leftovers
  // stay for a later save.
  std::filesystem::directory_iterator entries(file.parent_path(), error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (!IsTemporaryName(entries->path().filename().native(), prefix)) continue;
    std::error_code typeError;
    // is_regular_file follows links, so a link to a regular file needs the second test to be
    // passed over.
    if (!entries->is_regular_file(typeError) || entries->is_symlink(typeError)) continue;
    removeIfUnheld(entries->path());
  }
}

}  // namespace cardwedge
