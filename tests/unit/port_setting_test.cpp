/*
 * Tests reading and saving the port value of an INI file in a temporary folder that each test has
 * to itself. Reading is checked against a table of file contents; saving is checked against the
 * exact bytes afterwards, so a save that disturbs anything beside the port value shows up. The
 * remaining tests cover a file that cannot be written, a file reached through links, and temporary
 * files that an interrupted save left beside it.
 */
#include "port_setting.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "file_text.h"
#include "temp_dir.h"

namespace cardwedge {
namespace {

using testing::TempDir;
constexpr auto Contents = testing::FileText;
constexpr auto Write = testing::WriteFileText;

class PortSettingTest : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return SettingFilePath(dir.Path()); }
  TempDir dir;
};

TEST_F(PortSettingTest, Read_FollowsTheProfileRules) {
  struct ReadCase {
    const char* name;
    std::string content;
    std::string expected;
  };
  // Only the first [server] section and the first port key in it count: with port=8 in a second
  // section the result is the default "3", not "8". An empty value gives the default as well.
  // Blanks and 1A marks around the value go first, then one matching pair of quotes, so ' 6 ' in
  // quotes keeps its inner blanks. The literal with "\x1a" before the 5 is split because a hex
  // escape takes in every hex digit that follows it.
  const ReadCase cases[] = {
      {"plain", "[server]\r\nport=5\r\n", "5"},
      {"capitals", "[SERVER]\r\nPort=7\r\n", "7"},
      {"blanks around name and value", "[server]\r\n  port  =  12  \r\n", "12"},
      {"blanks inside the header", "[ Server ]\r\nport=13\r\n", "13"},
      {"double quotes", "[server]\r\nport=\"5\"\r\n", "5"},
      {"single quotes, blanks kept inside", "[server]\r\nport=' 6 '\r\n", " 6 "},
      {"unpaired quote kept", "[server]\r\nport=\"6\r\n", "\"6"},
      {"first of two keys", "[server]\r\nport=1\r\nPORT=2\r\n", "1"},
      {"first of two sections", "[server]\r\nx=1\r\n[server]\r\nport=8\r\n", "3"},
      {"empty value", "[server]\r\nport=\r\n", "3"},
      {"key without equals sign", "[server]\r\nport\r\n", "3"},
      {"other sections and comments",
       "; port=9\r\n[other]\r\nport=9\r\n[server]\r\n;c\r\nport=4\r\n", "4"},
      {"LF line ends, no last line end", "[server]\nport=COM3", "COM3"},
      {"no server section", "[other]\r\nport=9\r\n", "3"},
      {"empty file", "", "3"},
      {"value with inner blanks and equals", "[server]\r\nport=a = b\r\n", "a = b"},
      {"DOS end-of-file mark after the value", "[server]\r\nport=3\x1a", "3"},
      {"DOS end-of-file mark around name and value",
       "[server]\r\n\x1aport\x1a=\x1a"
       "5\x1a\r\n",
       "5"},
      {"CR-only line ends", "[server]\rkey=x\rport=6\r[other]\rport=7\r", "6"},
  };
  for (const ReadCase& c : cases) {
    Write(File(), c.content);
    EXPECT_EQ(ReadPortSetting(File()), c.expected) << c.name;
  }
}

TEST_F(PortSettingTest, Read_MissingFile_GivesDefaultAndCreatesNothing) {
  EXPECT_EQ(ReadPortSetting(File()), "3");
  EXPECT_FALSE(std::filesystem::exists(File()));
  // A missing folder is no error for reading either; it gives the same default as a missing file.
  EXPECT_EQ(ReadPortSetting("/proc/nonexistent/sserver.ini"), "3");
}

TEST_F(PortSettingTest, Read_ValueOver2047Characters_GivesTheFirst2047) {
  const std::string longValue(3000, '7');
  Write(File(), "[server]\r\nport=" + longValue + "\r\n");
  // A value that is too long is cut without an error: of 3000 characters 2047 come back.
  EXPECT_EQ(ReadPortSetting(File()), longValue.substr(0, 2047));
}

TEST_F(PortSettingTest, Save_ChangesOnlyThePortValue) {
  struct SaveCase {
    const char* name;
    std::optional<std::string> before;  // nothing: no file
    std::string text;
    std::string after;
  };
  // A replaced value reaches from the first character after "=" and its blanks to the line end, so
  // "Port = 4 " becomes "Port = 15": the key's spelling and the blank before the value stay, the
  // trailing blank or quotes go. A new key goes after the section's last line that is not blank,
  // ahead of the empty line before [other]. Added lines end in CR LF even in a file with other
  // line ends, and a last line without a line end gets one first.
  const SaveCase cases[] = {
      {"new file", std::nullopt, "5", "[server]\r\nport=5\r\n"},
      {"value replaced where it stands, other bytes kept",
       "; settings\r\n[other]\r\nport=9\r\n\r\n[Server]\r\nkey=x\r\nPort = 4 "
       "\r\nport=1\r\n[last]\nport=2\n",
       "15",
       "; settings\r\n[other]\r\nport=9\r\n\r\n[Server]\r\nkey=x\r\nPort = "
       "15\r\nport=1\r\n[last]\nport=2\n"},
      {"quoted value replaced", "[server]\r\nport=\"4\"\r\n", "6", "[server]\r\nport=6\r\n"},
      {"key added to the section", "[server]\r\nkey=x\r\n\r\n[other]\r\na=1\r\n", "5",
       "[server]\r\nkey=x\r\nport=5\r\n\r\n[other]\r\na=1\r\n"},
      {"key added after a last line without line end", "[server]\r\nkey=x", "5",
       "[server]\r\nkey=x\r\nport=5\r\n"},
      {"section added at the end", "[other]\r\na=1", "5",
       "[other]\r\na=1\r\n[server]\r\nport=5\r\n"},
      {"reader section before and after kept",
       "[reader]\r\nreplies=early\r\n[server]\r\nport=4\r\n[reader]\r\nport=1\r\n", "5",
       "[reader]\r\nreplies=early\r\n[server]\r\nport=5\r\n[reader]\r\nport=1\r\n"},
      {"section added after the reader section", "[reader]\nreplies=early\n", "5",
       "[reader]\nreplies=early\n[server]\r\nport=5\r\n"},
      {"key without equals sign gets its value", "[server]\r\nport\r\n", "5",
       "[server]\r\nport=5\r\n"},
      {"empty text keeps the key", "[server]\r\nport=5\r\n", "", "[server]\r\nport=\r\n"},
      {"text stored unchanged", "[server]\r\nport=5\r\n", " COM3 ", "[server]\r\nport= COM3 \r\n"},
      {"CR-only line ends: value replaced where it stands", "[server]\rport=4\rkey=x\r", "5",
       "[server]\rport=5\rkey=x\r"},
      {"CR-only line ends: key added to the section", "[server]\rkey=x\r[other]\r", "5",
       "[server]\rkey=x\rport=5\r\n[other]\r"},
      {"DOS end-of-file mark after the value is replaced with it", "[server]\r\nport=4\x1a", "5",
       "[server]\r\nport=5"},
  };
  for (const SaveCase& c : cases) {
    // Without this the "new file" behaviour could not be tested after another row, since a row
    // with nothing before it writes no file and would find the previous row's.
    std::filesystem::remove(File());
    if (c.before) Write(File(), *c.before);
    SavePortSetting(File(), c.text);
    EXPECT_EQ(Contents(File()), c.after) << c.name;
  }
}

TEST_F(PortSettingTest, SaveThenRead_RoundTrips) {
  SavePortSetting(File(), "COM3");
  EXPECT_EQ(ReadPortSetting(File()), "COM3");
  SavePortSetting(File(), "7");
  SavePortSetting(File(), "8");
  // The second and third save replace the value in place, so there is still one section and one
  // port line after three saves.
  EXPECT_EQ(Contents(File()), "[server]\r\nport=8\r\n");
  SavePortSetting(File(), "");
  // The empty text is stored as "port=", and an empty value reads as the default, so this one text
  // does not come back as it was saved.
  EXPECT_EQ(ReadPortSetting(File()), "3");
}

TEST_F(PortSettingTest, Save_Unwritable_RaisesAndChangesNothing) {
  // /proc refuses new files even to root; a file without write permission is read-only for the
  // program whoever runs it.
  const std::filesystem::path inProc = SettingFilePath("/proc");
  try {
    SavePortSetting(inProc, "5");
    ADD_FAILURE() << "no error";
  } catch (const SettingFileError& error) {
    EXPECT_EQ(std::string(error.what()), "Unable to write to " + inProc.string());
  }

  Write(File(), "[server]\r\nport=4\r\n");
  // Called without an option, permissions replaces the whole mode, so nobody keeps write
  // permission; the later call adds the owner's back to what is there.
  std::filesystem::permissions(
      File(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  EXPECT_THROW(SavePortSetting(File(), "5"), SettingFileError);
  EXPECT_EQ(Contents(File()), "[server]\r\nport=4\r\n");

  // A text that would break the file into further lines is refused the same way.
  std::filesystem::permissions(File(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  // The file can be written again by now, so this refusal can come only from the line break in the
  // text.
  EXPECT_THROW(SavePortSetting(File(), "5\r\n[evil]"), SettingFileError);
  EXPECT_EQ(Contents(File()), "[server]\r\nport=4\r\n");
  // The one entry is the setting file itself, counted after both refused saves.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
      << "no temporary file left behind";
}

TEST_F(PortSettingTest, Save_UnwritableInAChineseNamedFolder_NamesTheFileInUtf8) {
  const std::filesystem::path folder = dir.Path() / std::filesystem::path(u8"仓库 读卡器");
  std::filesystem::create_directory(folder);
  const std::filesystem::path file = SettingFilePath(folder);
  Write(file, "[server]\r\nport=4\r\n");
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  try {
    SavePortSetting(file, "5");
    ADD_FAILURE() << "no error";
  } catch (const SettingFileError& error) {
    // u8string gives UTF-8 whatever narrow encoding the system uses. The bytes are then copied one
    // by one, because char8_t strings do not compare with the std::string made from what().
    const std::u8string expected = u8"Unable to write to " + file.u8string();
    EXPECT_EQ(std::string(error.what()), std::string(expected.begin(), expected.end()));
  }
  // Windows does not delete a read-only file, and TempDir ignores errors when it removes the
  // folder, so the folder would stay behind without this.
  std::filesystem::permissions(file, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

// A setting file linked elsewhere is a POSIX arrangement.
TEST_F(PortSettingTest, Save_LinkedFile_IsWrittenThroughTheLink) {
  const std::filesystem::path real = dir.Path() / "real.ini";
  Write(real, "[server]\r\nport=4\r\n");
  std::error_code linkError;
  // The error code keeps a refusal from raising, so a system or account that may not create links
  // skips the test and does not fail it.
  std::filesystem::create_symlink(real, File(), linkError);
  if (linkError)
    GTEST_SKIP() << "this system makes no symbolic links here: " << linkError.message();
  SavePortSetting(File(), "9");
  // Renaming a new file onto the link's own path would leave a plain file here and the old value
  // in real.ini; the two checks catch both.
  EXPECT_TRUE(std::filesystem::is_symlink(File()));
  EXPECT_EQ(Contents(real), "[server]\r\nport=9\r\n");

  // A link whose file does not exist yet creates that file, through a second link too.
  const std::filesystem::path elsewhere = dir.Path() / "elsewhere.ini";
  std::filesystem::remove(real);
  // The relative target is resolved from the link's folder, not from the working folder. The chain
  // is now sserver.ini to real.ini to elsewhere.ini, and the last does not exist yet.
  std::filesystem::create_symlink("elsewhere.ini", real);
  SavePortSetting(File(), "5");
  EXPECT_TRUE(std::filesystem::is_symlink(File()));
  EXPECT_TRUE(std::filesystem::is_symlink(real));
  EXPECT_EQ(Contents(elsewhere), "[server]\r\nport=5\r\n");

  // A loop of links is a file that cannot be written.
  std::filesystem::remove(elsewhere);
  // Closes the ring: sserver.ini, real.ini, elsewhere.ini and back to sserver.ini, so following
  // the links never reaches a file.
  std::filesystem::create_symlink("sserver.ini", elsewhere);
  EXPECT_THROW(SavePortSetting(File(), "6"), SettingFileError);
}

// A save killed before its rename leaves its temporary file; the next save removes such files,
// and nothing else.
TEST_F(PortSettingTest, Save_RemovesWhatAKilledSaveLeft) {
  const std::filesystem::path leftover = dir.Path() / "sserver.ini.saving-123456";
  // Near misses of the pattern, which is the setting file's name, ".saving-" and then digits: one
  // has letters for digits, one belongs to another file, one has nothing after the dash.
  const std::filesystem::path others[] = {dir.Path() / "sserver.ini.saving-notours",
                                          dir.Path() / "other.ini.saving-1",
                                          dir.Path() / "sserver.ini.saving-"};
  Write(leftover, "[server]\r\nport=");
  for (const std::filesystem::path& other : others) Write(other, "kept");
  // The name fits the pattern, but this is a folder, so the clean-up must look at the kind of
  // entry and not only at its name.
  std::filesystem::create_directory(dir.Path() / "sserver.ini.saving-77");

  SavePortSetting(File(), "5");
  EXPECT_FALSE(std::filesystem::exists(leftover));
  for (const std::filesystem::path& other : others) EXPECT_EQ(Contents(other), "kept") << other;
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "sserver.ini.saving-77"));
  EXPECT_EQ(Contents(File()), "[server]\r\nport=5\r\n");
}

}  // namespace
}  // namespace cardwedge
