#include "program_directory.h"

#include <windows.h>

#include <string>
#include <system_error>

namespace cardwedge {

std::filesystem::path ProgramDirectory() {
  // GetModuleFileNameW cuts a path that does not fit and says so only by filling the buffer;
  // paths may be far longer than MAX_PATH, so grow until it fits.
  std::wstring file(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
    if (length == 0) {
      throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                              "the program's own file name");
    }
    if (length < file.size()) {
      file.resize(length);
      break;
    }
    file.resize(file.size() * 2);
  }
  // Wide all the way, so that folder names outside the ANSI code page survive.
  return std::filesystem::path(file.substr(0, file.find_last_of(L'\\')));
}

}  // namespace cardwedge
