// The wine tests need the programs of their architecture's Windows build and a Wine loader that
// runs here; without either every test is skipped before Wine is booted, with one line that says
// why: the way to build the programs, or why the loader cannot run (a kernel without 32-bit
// support runs no 32-bit Wine).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "windows_architecture.h"

namespace {

using cardwedge::testing::TestedArchitecture;
using cardwedge::testing::WindowsArchitecture;

// Why the loader cannot run here, as scripts/check-wine-loader says it; empty when it runs.
std::string LoaderTrouble(const WindowsArchitecture& architecture) {
  const std::string command =
      std::string("'") + CARDWEDGE_CHECK_WINE_LOADER + "' '" + architecture.loader.string() + "'";
  const std::unique_ptr<FILE, int (*)(FILE*)> check(::popen(command.c_str(), "r"), ::pclose);
  if (!check) return "scripts/check-wine-loader could not be started";
  std::string said;
  char line[512];
  while (std::fgets(line, sizeof line, check.get()) != nullptr) said += line;
  if (!said.empty() && said.back() == '\n') said.pop_back();
  return said;
}

class WindowsBuildCheck : public ::testing::Environment {
 public:
  void SetUp() override {
    const WindowsArchitecture& architecture = TestedArchitecture();
    for (const auto& program : {architecture.Cli(), architecture.Program()}) {
      if (!std::filesystem::exists(program)) {
        const std::string preset = architecture.build.filename().string();
        GTEST_SKIP() << architecture.name << ": " << program.string()
                     << " is missing: build it with 'cmake --preset " << preset
                     << " && cmake --build --preset " << preset << "'";
      }
    }
    if (const std::string trouble = LoaderTrouble(architecture); !trouble.empty()) {
      GTEST_SKIP() << architecture.name << ": " << trouble;
    }
  }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new WindowsBuildCheck);

}  // namespace
