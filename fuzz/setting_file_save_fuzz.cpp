// Saving the port text into any existing setting file (or none, through a link, read-only), in a
// fresh folder per run. Oracle:
// - a text with CR or LF, or a read-only file: SettingFileError naming the file, nothing changed;
// - otherwise reading back gives the text as the reading rules read it (blanks trimmed, quotes
//   removed, cut at 2047, "3" when empty), by the reference and by ReadPortSetting;
// - every other byte stays: the first port key's value replaced where it stands (the blanks after
//   its '=' may stay), or "=" and the text added to a key line without '=', or a line "port=TEXT"
//   CR LF inserted after a line of the server section, or "[server]" and that line appended; a
//   last line without its line end first gets CR LF;
// - no temporary file is left in the folder, a linked file stays linked, the file's mode stays.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "byte_source.h"
#include "oracle.h"
#include "port_setting.h"
#include "reference_setting_file.h"
#include "scratch_folder.h"

namespace cardwedge::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr char kLinkTarget[] = "linked.ini";

// Flags byte: bit 0 the file exists, bit 1 the setting file is a link to it (which may dangle),
// bit 2 it is read-only, bit 3 the text starts with 2045 'x' so that the cut at 2047 falls in
// what follows. Then the text's length (one byte), the text, and the file's content.
struct SaveCase {
  bool fileExists;
  bool linked;
  bool readOnly;
  std::string portText;
  std::string content;
};

SaveCase CaseFrom(ByteSource& source) {
  const std::uint8_t flags = source.Byte();
  SaveCase save{(flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, "", ""};
  const std::size_t length = std::min<std::size_t>(source.Byte(), source.Remaining());
  save.portText = source.Text(length);
  if ((flags & 8) != 0) save.portText.insert(0, std::string(2045, 'x'));
  save.content = source.Text(source.Remaining());
  return save;
}

std::optional<std::string> ContentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string Joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) text += piece;
  return text;
}

bool AllBlanks(std::string_view text) {
  for (char c : text) {
    if (!IsSettingBlank(c)) return false;
  }
  return true;
}

// True when `now` is `old` with only the port setting changed as the save rules allow.
bool KeepsEveryOtherByte(std::string_view old, std::string_view now, std::string_view text) {
  const std::vector<ReferenceLine> lines = ReferenceLinesOf(old);
  const ReferencePortPlace place = ReferenceFindPort(old, lines);
  const std::string keyLine = Joined({"port=", text, "\r\n"});

  if (place.key) {
    const ReferenceLine& line = lines[*place.key];
    const std::size_t equals = old.substr(line.start, line.end - line.start).find('=');
    if (equals == std::string_view::npos) {
      return now == Joined({old.substr(0, line.end), "=", text, old.substr(line.end)});
    }
    const std::string_view head = old.substr(0, line.start + equals + 1);
    const std::string_view oldValue = old.substr(head.size(), line.end - head.size());
    const std::string_view tail = old.substr(line.end);
    if (now.size() < head.size() + text.size() + tail.size() || !now.starts_with(head) ||
        !now.ends_with(tail)) {
      return false;
    }
    const std::string_view value = now.substr(head.size(), now.size() - head.size() - tail.size());
    if (!value.ends_with(text)) return false;
    const std::string_view keptBlanks = value.substr(0, value.size() - text.size());
    return oldValue.starts_with(keptBlanks) && AllBlanks(keptBlanks);
  }

  if (place.header) {
    for (std::size_t i = *place.header; i < place.sectionEnd; ++i) {
      const std::size_t after = lines[i].next;
      const std::string_view ending = lines[i].end == lines[i].next ? "\r\n" : "";
      if (now == Joined({old.substr(0, after), ending, keyLine, old.substr(after)})) return true;
    }
    return false;
  }

  const bool lastLineEnded = old.empty() || old.back() == '\n' || old.back() == '\r';
  return now == Joined({old, lastLineEnded ? "" : "\r\n", "[server]\r\n", keyLine});
}

void CheckSave(const SaveCase& save) {
  const fs::path folder = ScratchFolder() / "run";
  fs::create_directory(folder);
  const fs::path file = folder / kSettingFileName;
  const fs::path real = save.linked ? folder / kLinkTarget : file;
  if (save.linked) fs::create_symlink(kLinkTarget, file);
  if (save.fileExists) {
    std::ofstream(real, std::ios::binary) << save.content;
    if (save.readOnly) {
      fs::permissions(real, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
  }
  const std::optional<std::string> before = ContentOf(real);
  const fs::perms modeBefore = fs::status(real).permissions();

  bool refused = false;
  try {
    SavePortSetting(file, save.portText);
  } catch (const SettingFileError& error) {
    refused = true;
    if (error.what() != AsWhat("Unable to write to " + file.string())) {
      Fail(std::string("error \"") + error.what() + "\" does not name the file");
    }
  }

  const bool lineBreak = save.portText.find_first_of("\r\n") != std::string::npos;
  const bool expectRefused = lineBreak || (save.fileExists && save.readOnly);
  if (refused != expectRefused) {
    Fail(std::string("save ") + (refused ? "refused" : "done") + " with text " +
         Hex(save.portText) + " into " + Hex(before.value_or("(no file)")));
  }

  const std::optional<std::string> after = ContentOf(real);
  if (refused) {
    if (after != before) Fail("a refused save changed the file");
  } else {
    const std::string now = after.value_or("");
    const std::string expected = ReferenceStoredValue(save.portText);
    if (ReferencePortSetting(now) != expected || ReadPortSetting(file) != expected) {
      Fail("text " + Hex(save.portText) + " saved into " + Hex(before.value_or("(no file)")) +
           " reads back otherwise from " + Hex(now));
    }
    if (!KeepsEveryOtherByte(before.value_or(""), now, save.portText)) {
      Fail("text " + Hex(save.portText) + " saved into " + Hex(before.value_or("(no file)")) +
           " changed other bytes: " + Hex(now));
    }
    if (save.fileExists && fs::status(real).permissions() != modeBefore) {
      Fail("the save changed the file's mode");
    }
  }

  if (save.linked &&
      (!fs::is_symlink(fs::symlink_status(file)) || fs::read_symlink(file) != kLinkTarget)) {
    Fail("the setting file is no longer a link to " + std::string(kLinkTarget));
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const fs::path name = entry.path().filename();
    if (name != kSettingFileName && !(save.linked && name == kLinkTarget)) {
      Fail("the save left " + name.string() + " in the folder");
    }
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace cardwedge::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cardwedge::fuzz::ByteSource source(data, size);
  cardwedge::fuzz::CheckSave(cardwedge::fuzz::CaseFrom(source));
  return 0;
}
