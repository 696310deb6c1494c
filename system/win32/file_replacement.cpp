#include "file_replacement.h"

#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "replacement_leftovers.h"
#include "unique_handle.h"

namespace cardwedge {
namespace {

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

// A saver holds its temporary file open for writing from its creation until after its rename,
// sharing reads and deletion (which the rename needs) but not writes. A file that opens without
// sharing writes is what a killed saver left, and goes when we close it, at once; one in use
// refuses the open.
void RemoveIfUnheld(const std::filesystem::path& path) {
  UniqueHandle leftover(CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
}

void WriteAll(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) Fail("WriteFile");
    bytes.remove_prefix(written);
  }
}

// A file that another program has open (another save reading it, a virus scanner) cannot be
// replaced, on Windows as under Wine; such a program holds it only for a moment, so the rename is
// tried again for up to a second before the save fails.
constexpr int kRenameAttempts = 100;
constexpr DWORD kRenamePauseMs = 10;

bool HeldByAnother(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

}  // namespace

void ReplaceFileContent(const std::filesystem::path& file,
                        std::span<const std::string_view> pieces) {
  RemoveReplacementLeftovers(file, RemoveIfUnheld);

  // Hidden, system and similar marks stay; the file's access rights come from its folder, as
  // they did when it was first written.
  constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD oldAttributes = GetFileAttributesW(file.c_str());
  const DWORD attributes = oldAttributes == INVALID_FILE_ATTRIBUTES
                               ? FILE_ATTRIBUTE_NORMAL
                               : (oldAttributes & kKeptAttributes) | FILE_ATTRIBUTE_NORMAL;

  std::random_device random;
  const std::filesystem::path temporary = ReplacementTemporary(file, random());
  // Held for writing until after the rename, so that no other save's cleanup takes it for a
  // leftover (see RemoveLeftovers); reads and deletion are shared, for the rename and for readers
  // of the setting file it becomes.
  UniqueHandle handle(CreateFileW(temporary.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  attributes, nullptr));
  if (!handle.Valid()) Fail("CreateFileW");
  try {
    for (std::string_view piece : pieces) WriteAll(handle.Get(), piece);
    if (!FlushFileBuffers(handle.Get())) Fail("FlushFileBuffers");
    for (int attempt = 1; !MoveFileExW(temporary.c_str(), file.c_str(),
                                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
         ++attempt) {
      if (attempt == kRenameAttempts || !HeldByAnother(GetLastError())) Fail("MoveFileExW");
      Sleep(kRenamePauseMs);
    }
  } catch (...) {
    handle.Reset();
    DeleteFileW(temporary.c_str());
    throw;
  }
}

// The whole file in one string sized once, so that a large file is held once.
std::optional<std::string> ReadFileContent(const std::filesystem::path& file) {
  UniqueHandle handle(CreateFileW(file.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.Valid()) return std::nullopt;
  std::string content;
  if (LARGE_INTEGER size; GetFileSizeEx(handle.Get(), &size)) {
    content.reserve(static_cast<std::size_t>(size.QuadPart));
  }
  char buffer[64 * 1024];
  DWORD got = 0;
  do {
    if (!ReadFile(handle.Get(), buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
    content.append(buffer, got);
  } while (got > 0);
  return content;
}

}  // namespace cardwedge
