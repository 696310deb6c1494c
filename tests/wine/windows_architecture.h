#pragma once

#include <filesystem>
#include <string>

namespace cardwedge::testing {

// A Windows architecture whose programs the wine tests run: its build, the Wine loader that starts
// its programs and the prefix they run in. The rows are tests/wine/CMakeLists.txt's table; a test
// binary runs for the one that CARDWEDGE_WINDOWS_ARCHITECTURE names, the first where none is.
struct WindowsArchitecture {
  std::string name;  // "x86_64", "i686"
  std::filesystem::path build;
  std::filesystem::path loader;  // wine64 for 64-bit programs, the 32-bit wine for 32-bit ones
  std::string wineArch;          // the prefix's, as WINEARCH names it: "win64", "win32"
  std::filesystem::path prefix;

  std::filesystem::path Cli() const { return build / "cli/cardwedge-cli.exe"; }
  std::filesystem::path Program() const { return build / "app/win32/cardwedge.exe"; }
  std::filesystem::path Receiver() const {
    return build / "tests/win32/cardwedge_test_receiver_win32.exe";
  }
  std::filesystem::path ClipboardListener() const {
    return build / "tests/win32/cardwedge_test_clipboard_listener_win32.exe";
  }
};

// The architecture this test binary runs for; fails (throws) on a name that is no row.
const WindowsArchitecture& TestedArchitecture();

}  // namespace cardwedge::testing
