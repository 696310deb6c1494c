#include "port_setting.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>
#include <vector>

namespace cardwedge {
namespace {

constexpr char kSection[] = "server";
constexpr char kKey[] = "port";
constexpr std::size_t kMaxValueLength = 2047;

// One line of the file as it stands, with its own line ending, so that writing back is exact.
struct Line {
  std::string text;
  std::string ending;  // "\r\n", "\n" or "" for a last line without one
};

std::vector<Line> SplitLines(const std::string& content) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t newline = content.find('\n', start);
    if (newline == std::string::npos) {
      lines.push_back({content.substr(start), ""});
      break;
    }
    const bool crlf = newline > start && content[newline - 1] == '\r';
    lines.push_back(
        {content.substr(start, newline - start - (crlf ? 1 : 0)), crlf ? "\r\n" : "\n"});
    start = newline + 1;
  }
  return lines;
}

std::string_view TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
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

// Where the port key of the first server section stands.
struct PortPlace {
  std::optional<std::size_t> section;  // index of the section's header line
  std::optional<std::size_t> key;      // index of the first port line in it
  std::size_t lastLineOfSection = 0;   // its last line that is not blank
};

PortPlace FindPort(const std::vector<Line>& lines) {
  PortPlace place;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (std::optional<std::string_view> name = SectionName(lines[i].text)) {
      if (place.section) break;  // the first server section ends here
      if (EqualIgnoringCase(*name, kSection)) {
        place.section = i;
        place.lastLineOfSection = i;
      }
      continue;
    }
    if (!place.section) continue;
    if (!TrimBlanks(lines[i].text).empty()) place.lastLineOfSection = i;
    const std::string_view text = lines[i].text;
    if (!place.key && EqualIgnoringCase(TrimBlanks(text.substr(0, text.find('='))), kKey)) {
      place.key = i;
    }
  }
  return place;
}

std::string ValueOf(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return "";
  std::string_view value = TrimBlanks(line.substr(equals + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value.substr(0, kMaxValueLength));
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return content.str();
}

std::string Join(const std::vector<Line>& lines) {
  std::string content;
  for (const Line& line : lines) content += line.text + line.ending;
  return content;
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

// Writes the content beside the file and renames it over the file.
void ReplaceFile(const std::filesystem::path& file, const std::string& content, bool existed) {
  std::random_device random;
  const std::filesystem::path temporary =
      file.parent_path() / (file.filename().string() + ".saving-" + std::to_string(random()));
  std::error_code error;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    out.flush();
    if (!out) {
      out.close();
      std::filesystem::remove(temporary, error);
      throw SettingFileError(file);
    }
  }
  if (existed) {
    std::filesystem::permissions(temporary, std::filesystem::status(file, error).permissions(),
                                 error);
  }
  std::filesystem::rename(temporary, file, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    throw SettingFileError(file);
  }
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

std::string ReadPortSetting(const std::filesystem::path& file) {
  std::optional<std::string> content = ReadWholeFile(file);
  if (!content) return kDefaultPortText;
  const std::vector<Line> lines = SplitLines(*content);
  const PortPlace place = FindPort(lines);
  const std::string value = place.key ? ValueOf(lines[*place.key].text) : "";
  return value.empty() ? kDefaultPortText : value;
}

void SavePortSetting(const std::filesystem::path& file, std::string_view portText) {
  // A line break would end the value early and make the rest a line of its own.
  if (portText.find_first_of("\r\n") != std::string_view::npos) throw SettingFileError(file);

  // A linked setting file is written where it really is, and stays linked.
  std::error_code error;
  std::filesystem::path target = file;
  if (std::filesystem::is_symlink(file, error)) {
    target = std::filesystem::weakly_canonical(file, error);
    if (error) throw SettingFileError(file);
  }

  const bool existed = std::filesystem::exists(target, error);
  if (existed && IsReadOnly(target)) throw SettingFileError(file);
  std::optional<std::string> content = existed ? ReadWholeFile(target) : std::string();
  if (!content) throw SettingFileError(file);

  std::vector<Line> lines = SplitLines(*content);
  const PortPlace place = FindPort(lines);
  const std::string keyLine = std::string(kKey) + "=" + std::string(portText);
  if (place.key) {
    std::string& text = lines[*place.key].text;
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
      text += "=" + std::string(portText);
    } else {
      // Keep the key as written and the blanks after "="; only the value changes.
      const std::size_t valueStart = text.find_first_not_of(" \t", equals + 1);
      text = text.substr(0, std::min(valueStart, text.size())) + std::string(portText);
    }
  } else if (place.section) {
    Line& last = lines[place.lastLineOfSection];
    if (last.ending.empty()) last.ending = "\r\n";
    lines.insert(lines.begin() + static_cast<long>(place.lastLineOfSection) + 1, {keyLine, "\r\n"});
  } else {
    if (!lines.empty() && lines.back().ending.empty()) lines.back().ending = "\r\n";
    lines.push_back({"[" + std::string(kSection) + "]", "\r\n"});
    lines.push_back({keyLine, "\r\n"});
  }
  ReplaceFile(target, Join(lines), existed);
}

}  // namespace cardwedge
