// The wine tests need the programs of the mingw64 build; without them every test is skipped before
// Wine is booted, with the way to make them.
#include <gtest/gtest.h>

#include <filesystem>

namespace {

class WindowsBuildCheck : public ::testing::Environment {
 public:
  void SetUp() override {
    for (const char* program : {CARDWEDGE_WINDOWS_CLI, CARDWEDGE_WINDOWS_PROGRAM}) {
      if (!std::filesystem::exists(program)) {
        GTEST_SKIP() << program << " is missing: build it with "
                     << "'cmake --preset mingw64 && cmake --build --preset mingw64'";
      }
    }
  }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new WindowsBuildCheck);

}  // namespace
