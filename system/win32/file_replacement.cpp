#include "file_replacement.h"

#include <random>
#include <string>
#include <system_error>

#include "unique_handle.h"

namespace cardwedge {
namespace {

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

std::wstring TemporaryPrefix(const std::filesystem::path& file) {
  return file.filename().wstring() + L".saving-";
}

// A saver keeps its temporary file open without sharing it while it writes, so deleting one that
// is being written fails; what goes is what a killed saver left.
void RemoveLeftovers(const std::filesystem::path& file) {
  const std::wstring prefix = TemporaryPrefix(file);
  WIN32_FIND_DATAW found;
  const std::filesystem::path pattern = file.parent_path() / (prefix + L"*");
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    const bool ours = name.size() > prefix.size() && name.starts_with(prefix) &&
                      name.find_first_not_of(L"0123456789", prefix.size()) == std::wstring::npos;
    if (ours && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      DeleteFileW((file.parent_path() / name).c_str());
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

void WriteAll(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) Fail("WriteFile");
    bytes.remove_prefix(written);
  }
}

}  // namespace

void ReplaceFileContent(const std::filesystem::path& file,
                        std::span<const std::string_view> pieces) {
  RemoveLeftovers(file);

  // Hidden, system and similar marks stay; the file's access rights come from its folder, as
  // they did when it was first written.
  constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD oldAttributes = GetFileAttributesW(file.c_str());
  const DWORD attributes = oldAttributes == INVALID_FILE_ATTRIBUTES
                               ? FILE_ATTRIBUTE_NORMAL
                               : (oldAttributes & kKeptAttributes) | FILE_ATTRIBUTE_NORMAL;

  std::random_device random;
  const std::filesystem::path temporary =
      file.parent_path() / (TemporaryPrefix(file) + std::to_wstring(random()));
  {
    UniqueHandle handle(
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr));
    if (handle.Get() == INVALID_HANDLE_VALUE) Fail("CreateFileW");
    try {
      for (std::string_view piece : pieces) WriteAll(handle.Get(), piece);
      if (!FlushFileBuffers(handle.Get())) Fail("FlushFileBuffers");
    } catch (...) {
      handle.Reset();
      DeleteFileW(temporary.c_str());
      throw;
    }
  }
  if (!MoveFileExW(temporary.c_str(), file.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    SetLastError(error);
    Fail("MoveFileExW");
  }
}

}  // namespace cardwedge
