/*
 * Each case writes one settings text into a fresh folder, reads it back and compares the answer.
 * The fixed wait is the fallback: a missing file, section or key and an unknown value all end
 * there, while early is recognised despite capitals, blanks or quotes.
 */
#include "reply_wait_setting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "file_text.h"
#include "temp_dir.h"

namespace cardwedge {
namespace {

TEST(ReplyWaitSetting, EarlyOnlyForRepliesEarlyInTheReaderSection) {
  struct ReadCase {
    const char* name;
    std::optional<std::string> content;  // nothing: no file
    ReplyWait expected;
  };
  // Where the key stands twice the first one decides, so the table tries both orders.
  const ReadCase cases[] = {
      {"missing file", std::nullopt, ReplyWait::kFixed},
      {"missing section", "[server]\r\nport=3\r\n", ReplyWait::kFixed},
      {"early", "[server]\r\nport=3\r\n[reader]\r\nreplies=early\r\n", ReplyWait::kEarly},
      {"capitals, blanks and quotes", "[Reader]\nREPLIES = \"Early\" \n", ReplyWait::kEarly},
      {"fixed", "[reader]\r\nreplies=fixed\r\n", ReplyWait::kFixed},
      {"not quite early", "[reader]\r\nreplies=earl\r\n", ReplyWait::kFixed},
      {"early in another section", "[server]\r\nreplies=early\r\n[reader]\r\n", ReplyWait::kFixed},
      {"first of two keys: fixed", "[reader]\r\nreplies=fixed\r\nreplies=early\r\n",
       ReplyWait::kFixed},
      {"first of two keys: early", "[reader]\r\nreplies=early\r\nreplies=fixed\r\n",
       ReplyWait::kEarly},
  };
  for (const ReadCase& c : cases) {
    testing::TempDir dir;
    const std::filesystem::path file = SettingFilePath(dir.Path());
    if (c.content) testing::WriteFileText(file, *c.content);
    EXPECT_EQ(ReadReplyWaitSetting(file), c.expected) << c.name;
    // Reading must leave the folder as it was: the missing-file case fails too if the read creates
    // the file.
    EXPECT_EQ(std::filesystem::exists(file), c.content.has_value()) << c.name;
  }
}

}  // namespace
}  // namespace cardwedge
