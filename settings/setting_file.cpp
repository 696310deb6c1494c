#include "setting_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>

#include "file_replacement.h"

namespace cardwedge {
namespace {

constexpr std::size_t kMaxValueLength = 2047;
constexpr char kNewLine[] = "\r\n";
// Blanks as Windows' profile functions see them, the DOS end-of-file mark 0x1A included.
constexpr std::string_view kBlanks = " \t\v\f\x1a";
// Link hops followed before a chain of links counts as a loop.
constexpr int kMaxLinkHops = 40;

// One line of the content: its text and where its line end ("\r\n", "\n", a lone "\r", or none
// for a last line without one) ends. The views point into the content, which is never copied.
struct Line {
  std::string_view text;
  std::size_t end = 0;  // offset just after the line end
};

std::optional<Line> NextLine(std::string_view content, std::size_t start) {
  if (start >= content.size()) return std::nullopt;
  std::size_t stop = content.find_first_of("\r\n", start);
  if (stop == std::string_view::npos) return Line{content.substr(start), content.size()};
  std::size_t end = stop + 1;
  if (content[stop] == '\r' && end < content.size() && content[end] == '\n') ++end;
  return Line{content.substr(start, stop - start), end};
}

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The section a header line names, or nothing for a line that is no header.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = TrimBlanks(line);
  if (!line.starts_with('[')) return std::nullopt;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return TrimBlanks(line.substr(1, close - 1));
}

// Where a key of the first section of its name stands in the content.
struct KeyPlace {
  bool section = false;
  std::optional<Line> key;  // the first line of that section with the key
  Line lastOfSection;       // its last line that is not blank (the header at least)
};

KeyPlace FindKey(std::string_view content, std::string_view section, std::string_view key) {
  KeyPlace place;
  std::size_t start = 0;
  while (std::optional<Line> line = NextLine(content, start)) {
    start = line->end;
    if (std::optional<std::string_view> name = SectionName(line->text)) {
      if (place.section) break;  // the first section of that name ends here
      if (EqualIgnoringCase(*name, section)) {
        place.section = true;
        place.lastOfSection = *line;
      }
      continue;
    }
    if (!place.section) continue;
    if (!TrimBlanks(line->text).empty()) place.lastOfSection = *line;
    if (!place.key &&
        EqualIgnoringCase(TrimBlanks(line->text.substr(0, line->text.find('='))), key)) {
      place.key = line;
    }
  }
  return place;
}

std::string_view ValueOf(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  std::string_view value = TrimBlanks(line.substr(equals + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value.substr(0, kMaxValueLength);
}

// A file without any write permission is read-only for us too, also when we run with the rights
// to write it anyway: replacing it would otherwise overwrite what its owner protected.
bool IsReadOnly(const std::filesystem::path& file) {
  std::error_code error;
  const std::filesystem::perms perms = std::filesystem::status(file, error).permissions();
  if (error) return false;
  using std::filesystem::perms;
  return (perms & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
}

// The file a setting file link leads to, followed hop by hop so that a link to a file that does
// not exist yet leads to where that file is to be created.
std::optional<std::filesystem::path> FollowLinks(std::filesystem::path file) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(file, error);
    if (status.type() == std::filesystem::file_type::not_found) return file;
    if (error) return std::nullopt;
    if (status.type() != std::filesystem::file_type::symlink) return file;
    const std::filesystem::path target = std::filesystem::read_symlink(file, error);
    if (error) return std::nullopt;
    file = file.parent_path() / target;  // an absolute target replaces the whole path
  }
  return std::nullopt;
}

}  // namespace

// Messages are UTF-8 on every platform; on Windows path::string() would give the ANSI code page,
// which cannot hold every folder name.
static std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

SettingFileError::SettingFileError(const std::filesystem::path& path)
    : std::runtime_error("Unable to write to " + Utf8(path)) {}

std::filesystem::path SettingFilePath(const std::filesystem::path& programDirectory) {
  return programDirectory / kSettingFileName;
}

std::string ReadSetting(const std::filesystem::path& file, std::string_view section,
                        std::string_view key) {
  const std::optional<std::string> content = ReadFileContent(file);
  if (!content) return {};
  const KeyPlace place = FindKey(*content, section, key);
  return place.key ? std::string(ValueOf(place.key->text)) : std::string();
}

void WriteSetting(const std::filesystem::path& file, std::string_view section, std::string_view key,
                  std::string_view value) {
  // A line break would end the value early and make the rest a line of its own.
  if (value.find_first_of("\r\n") != std::string_view::npos) throw SettingFileError(file);

  // A linked setting file is written where it really is, and stays linked.
  const std::optional<std::filesystem::path> target = FollowLinks(file);
  if (!target) throw SettingFileError(file);
  std::error_code error;
  const bool existed = std::filesystem::exists(*target, error);
  if (error || (existed && IsReadOnly(*target))) throw SettingFileError(file);
  const std::optional<std::string> content = existed ? ReadFileContent(*target) : std::string();
  if (!content) throw SettingFileError(file);

  // The new content is the old one cut in two, with the new text in between.
  const std::string_view old = *content;
  const KeyPlace place = FindKey(old, section, key);
  std::size_t cut = 0;
  std::size_t resume = 0;
  std::string insert;
  if (place.key) {
    const std::string_view text = place.key->text;
    const std::size_t lineStart = static_cast<std::size_t>(text.data() - old.data());
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
      cut = resume = lineStart + text.size();
      insert = "=" + std::string(value);
    } else {
      // Keep the key as written and the blanks after "="; only the value changes.
      const std::size_t valueStart =
          std::min(text.find_first_not_of(kBlanks, equals + 1), text.size());
      cut = lineStart + valueStart;
      resume = lineStart + text.size();
      insert = value;
    }
  } else {
    const std::string keyLine = std::string(key) + "=" + std::string(value) + kNewLine;
    const Line after = place.section ? place.lastOfSection : Line{{}, old.size()};
    cut = resume = after.end;
    const bool lineEnded = cut == 0 || old[cut - 1] == '\n' || old[cut - 1] == '\r';
    if (!lineEnded) insert = kNewLine;
    if (!place.section) insert += "[" + std::string(section) + "]" + kNewLine;
    insert += keyLine;
  }
  const std::string_view pieces[] = {old.substr(0, cut), insert, old.substr(resume)};
  try {
    ReplaceFileContent(*target, pieces);
  } catch (const std::system_error&) {
    throw SettingFileError(file);
  }
}

}  // namespace cardwedge
