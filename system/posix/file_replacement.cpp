#include "file_replacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "replacement_leftovers.h"
#include "unique_fd.h"

namespace cardwedge {
namespace {

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// A saver holds a lock on its temporary file from just after its creation until after the rename;
// a file nobody holds is what a killed saver left, or one created a moment ago, whose saver then
// finds it gone and makes another (CreateLockedTemporary). Opened without following a link, and
// only a regular file goes.
void RemoveIfUnheld(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status = {};
  if (!fd.Valid() || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return;
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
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

// A temporary file beside the one it replaces, open, locked, and still under its name.
struct Temporary {
  std::filesystem::path path;
  UniqueFd fd;
};

// New names tried before giving up: a name is lost only when another save's cleanup comes right
// between creation and lock, so losing this many in a row means something else removes our files.
constexpr int kTemporaryAttempts = 100;

bool StillNamed(int fd, const std::filesystem::path& path) {
  struct stat opened = {};
  struct stat named = {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The lock comes only after the file exists, and another save's cleanup may find the file in
// between, unlocked, take it for a leftover and remove it. Once we hold the lock, no cleanup
// removes it any more, so a file still under its name then is ours to the rename; one that lost
// its name is given up (it goes with its last descriptor) for a new one.
Temporary CreateLockedTemporary(const std::filesystem::path& file) {
  std::random_device random;
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    Temporary temporary{ReplacementTemporary(file, random()), UniqueFd()};
    temporary.fd.Reset(
        ::open(temporary.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!temporary.fd.Valid()) Fail("open");
    if (::flock(temporary.fd.Get(), LOCK_EX) != 0) {
      const int error = errno;
      ::unlink(temporary.path.c_str());
      errno = error;
      Fail("flock");
    }
    if (StillNamed(temporary.fd.Get(), temporary.path)) return temporary;
  }
  errno = EBUSY;
  Fail("temporary files removed by others");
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
  RemoveReplacementLeftovers(file, RemoveIfUnheld);

  std::optional<struct stat> old;
  if (struct stat status{}; ::lstat(file.c_str(), &status) == 0) old = status;

  const Temporary temporary = CreateLockedTemporary(file);
  const int fd = temporary.fd.Get();
  try {
    for (std::string_view piece : pieces) WriteAll(fd, piece);
    if (old) KeepOwnerAndMode(fd, *old);
    if (::fsync(fd) != 0) Fail("fsync");
    if (::rename(temporary.path.c_str(), file.c_str()) != 0) Fail("rename");
  } catch (...) {
    ::unlink(temporary.path.c_str());
    throw;
  }
  FlushFolder(file.parent_path());
}

// The whole file in one string sized once, so that a large file is held once.
std::optional<std::string> ReadFileContent(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (!error) content.reserve(static_cast<std::size_t>(size));
  char buffer[64 * 1024];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    content.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return std::nullopt;
  return content;
}

}  // namespace cardwedge
