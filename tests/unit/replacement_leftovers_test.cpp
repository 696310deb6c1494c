#include "replacement_leftovers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "temp_dir.h"

namespace cardwedge {
namespace {

// Only what a replacement of sserver.ini names its temporary files is taken for a leftover: not
// another file's, not a name with more after the number, not a folder or a link of that name.
TEST(RemoveReplacementLeftovers, OnlyThisFilesTemporaryFilesAreHandedOn) {
  testing::TempDir dir;
  const std::filesystem::path file = dir.Path() / "sserver.ini";
  for (const char* name : {"sserver.ini", "sserver.ini.saving-4711", "sserver.ini.saving-0",
                           "sserver.ini.saving-", "sserver.ini.saving-12a", "sserver.ini.saving-x1",
                           "other.ini.saving-1", "sserver.ini.saving-1.bak"}) {
    std::ofstream(dir.Path() / name) << "x";
  }
  std::filesystem::create_directory(dir.Path() / "sserver.ini.saving-5");
#ifndef _WIN32
  std::filesystem::create_symlink(dir.Path() / "sserver.ini", dir.Path() / "sserver.ini.saving-6");
#endif

  std::set<std::string> handed;
  RemoveReplacementLeftovers(file, [&](const std::filesystem::path& path) {
    EXPECT_EQ(path.parent_path(), dir.Path());
    handed.insert(path.filename().string());
  });
  EXPECT_EQ(handed, (std::set<std::string>{"sserver.ini.saving-4711", "sserver.ini.saving-0"}));
  EXPECT_EQ(ReplacementTemporary(file, 42), dir.Path() / "sserver.ini.saving-42");
}

}  // namespace
}  // namespace cardwedge
