// The wine tests need the programs of their architecture's Windows build and a Wine loader that
// runs here; without either every test is skipped before Wine is booted, with one line that says
// why: the way to build the programs, or why the loader cannot run (a kernel without 32-bit
// support runs no 32-bit Wine).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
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

// Why the architecture's programs cannot run here: a program missing or a loader that cannot run;
// empty when they can.
std::string WhyNotRunnable(const WindowsArchitecture& architecture) {
  for (const auto& program : {architecture.Cli(), architecture.Program()}) {
    if (!std::filesystem::exists(program)) {
      const std::string preset = architecture.build.filename().string();
      return architecture.name + ": " + program.string() + " is missing: build it with " +
             "'cmake --preset " + preset + " && cmake --build --preset " + preset + "'";
    }
  }
  const std::string trouble = LoaderTrouble(architecture);
  return trouble.empty() ? "" : architecture.name + ": " + trouble;
}

class WindowsBuildCheck : public ::testing::Environment {
 public:
  void SetUp() override {
    const WindowsArchitecture& architecture = TestedArchitecture();
    if (const std::string why = WhyNotRunnable(architecture); !why.empty()) {
      // GoogleTest 1.12 counts the tests that a global environment skips as passed and prints no
      // "[  SKIPPED ]" for them: the line in that form tells CTest (the SKIP_REGULAR_EXPRESSION of
      // discovered tests) that they were skipped.
      std::cout << "[  SKIPPED ] " << why << std::endl;
      GTEST_SKIP();
    }
    std::cout << architecture.name << ": the programs of " << architecture.build.string()
              << ", each started by " << architecture.loader.string() << " in "
              << architecture.prefix.string() << " (" << architecture.wineArch << ")" << std::endl;
  }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new WindowsBuildCheck);

}  // namespace
