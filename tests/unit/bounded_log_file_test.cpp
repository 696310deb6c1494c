// The Windows program's log of diagnostic lines: whole lines in CR LF, kept to about twice its
// limit by moving a full file aside, and never a failure of the program where it cannot be
// written.
#include "bounded_log_file.h"

#include <gtest/gtest.h>

#include <sstream>

#include "file_text.h"
#include "temp_dir.h"

namespace cardwedge {
namespace {

using testing::FileText;
using testing::TempDir;

TEST(BoundedLogFile, LinesInCrLf_PastTheLimitTheFileMovesAside_ReplacingTheOldOne) {
  TempDir dir;
  const auto log = dir.Path() / "cardwedge.log";
  const auto old = dir.Path() / "cardwedge.log.old";
  std::ostringstream echo;
  BoundedLogFile file(log, 20, &echo);
  file.Stream() << "first line" << std::endl;  // 12 bytes
  file.Stream() << "second" << '\n';           // 20 in all: still within
  EXPECT_EQ(FileText(log), "first line\r\nsecond\r\n");
  EXPECT_FALSE(std::filesystem::exists(old));

  file.Stream() << "third" << std::endl;
  EXPECT_EQ(FileText(old), "first line\r\nsecond\r\n");
  EXPECT_EQ(FileText(log), "third\r\n");
  file.Stream() << "fourth line, longer" << std::endl;
  EXPECT_EQ(FileText(old), "third\r\n");
  EXPECT_EQ(FileText(log), "fourth line, longer\r\n");
  EXPECT_EQ(echo.str(), "first line\nsecond\nthird\nfourth line, longer\n");
}

TEST(BoundedLogFile, FolderThatCannotBeWritten_LinesLostStreamStillGood) {
  TempDir dir;
  BoundedLogFile file(dir.Path() / "missing-folder" / "cardwedge.log", 1000);
  file.Stream() << "a line" << std::endl;
  EXPECT_TRUE(file.Stream().good());
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing-folder"));
}

}  // namespace
}  // namespace cardwedge
