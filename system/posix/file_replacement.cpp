#include "file_replacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "unique_fd.h"

namespace cardwedge {
namespace {

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::string TemporaryPrefix(const std::filesystem::path& file) {
  return file.filename().string() + ".saving-";
}

bool IsLeftoverName(const std::string& name, const std::string& prefix) {
  return name.size() > prefix.size() && name.starts_with(prefix) &&
         name.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

// A saver holds a lock on its temporary file until the rename; a file nobody holds is what a
// killed saver left. Only regular files of our own name pattern, and only beside `file`, go.
void RemoveLeftovers(const std::filesystem::path& file) {
  const std::string prefix = TemporaryPrefix(file);
  std::error_code error;
  std::filesystem::directory_iterator entries(file.parent_path(), error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::filesystem::path& path = entries->path();
    if (!IsLeftoverName(path.filename().string(), prefix)) continue;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!fd.Valid() || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
  }
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail("write");
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Owner and group first: changing them clears the set-user and set-group bits the mode restores.
// Each is kept where we may set it; a saver that may not keep the owner still keeps the group
// when it belongs to it, and always the mode.
void KeepOwnerAndMode(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0)
    (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  if (::fchmod(fd, old.st_mode & 07777) != 0) Fail("fchmod");
}

void FlushFolder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid()) Fail("open folder");
  // Some file systems cannot flush a folder and say so; their renames are as durable as they get.
  if (::fsync(fd.Get()) != 0 && errno != EINVAL && errno != ENOTSUP) Fail("fsync folder");
}

}  // namespace

void ReplaceFileContent(const std::filesystem::path& file,
                        std::span<const std::string_view> pieces) {
  RemoveLeftovers(file);

  std::optional<struct stat> old;
  if (struct stat status{}; ::lstat(file.c_str(), &status) == 0) old = status;

  std::random_device random;
  const std::filesystem::path temporary =
      file.parent_path() / (TemporaryPrefix(file) + std::to_string(random()));
  UniqueFd fd(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.Valid()) Fail("open");
  try {
    if (::flock(fd.Get(), LOCK_EX) != 0) Fail("flock");
    for (std::string_view piece : pieces) WriteAll(fd.Get(), piece);
    if (old) KeepOwnerAndMode(fd.Get(), *old);
    if (::fsync(fd.Get()) != 0) Fail("fsync");
    if (::rename(temporary.c_str(), file.c_str()) != 0) Fail("rename");
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  FlushFolder(file.parent_path());
}

}  // namespace cardwedge
