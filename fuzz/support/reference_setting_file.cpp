/*
 * Works out, from the whole content of a setting file, the port text that reading it should give.
 * ReferencePortSetting splits the content into lines, has ReferenceFindPort pick the key's line,
 * and hands what follows that line's first '=' to ReferenceStoredValue. Lines are held as offsets
 * into the content, so both steps must be given the same content.
 */
#include "reference_setting_file.h"

namespace cardwedge::fuzz {
namespace {

constexpr std::size_t kLongestValue = 2047;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSettingBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSettingBlank(text.back())) text.remove_suffix(1);
  return text;
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view text, std::string_view lowerCase) {
  if (text.size() != lowerCase.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (Lower(text[i]) != lowerCase[i]) return false;
  }
  return true;
}

std::optional<std::string_view> HeaderName(std::string_view line) {
  line = Trimmed(line);
  const std::size_t close = line.find(']');
  if (!line.starts_with('[') || close == std::string_view::npos) return std::nullopt;
  // The line starts with '[', so close is at least 1 and the length cannot wrap. "[]" gives an
  // empty name, which still counts as a header; text after the ']' is ignored.
  return Trimmed(line.substr(1, close - 1));
}

}  // namespace

bool IsSettingBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1A';
}

std::vector<ReferenceLine> ReferenceLinesOf(std::string_view content) {
  std::vector<ReferenceLine> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] != '\r' && content[i] != '\n') continue;
    const std::size_t end = i;
    // Steps over the LF so that CR LF ends one line, not two: "a\r\nb" gives {0, 1, 3} and {3, 4,
    // 4}.
    if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
    lines.push_back({start, end, i + 1});
    start = i + 1;
  }
  // Only an unterminated last line is added here; content that ends in a line end gets no extra
  // empty line.
  if (start < content.size()) lines.push_back({start, content.size(), content.size()});
  return lines;
}

ReferencePortPlace ReferenceFindPort(std::string_view content,
                                     const std::vector<ReferenceLine>& lines) {
  ReferencePortPlace place;
  place.sectionEnd = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = content.substr(lines[i].start, lines[i].end - lines[i].start);
    const std::optional<std::string_view> name = HeaderName(line);
    if (place.header) {
      // Any header ends the section, even a second "server", so a port key further down is not
      // seen.
      if (name) {
        place.sectionEnd = i;
        break;
      }
      if (!place.key && SameIgnoringCase(Trimmed(line.substr(0, line.find('='))), "port")) {
        place.key = i;
      }
    } else if (name && SameIgnoringCase(*name, "server")) {
      place.header = i;
    }
  }
  return place;
}

std::string ReferenceStoredValue(std::string_view afterEquals) {
  std::string_view value = Trimmed(afterEquals);
  // The size check keeps a lone quote, which is both front and back, as the value. Blanks inside
  // the quotes survive, since trimming came first.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  // Cut after the quotes are gone, so they do not count: a quoted text of 2049 characters keeps
  // all 2047 inside.
  value = value.substr(0, kLongestValue);
  return value.empty() ? "3" : std::string(value);
}

std::string ReferencePortSetting(std::optional<std::string_view> content) {
  if (!content) return "3";
  const std::vector<ReferenceLine> lines = ReferenceLinesOf(*content);
  const ReferencePortPlace place = ReferenceFindPort(*content, lines);
  if (!place.key) return "3";
  const ReferenceLine& line = lines[*place.key];
  const std::string_view text = content->substr(line.start, line.end - line.start);
  const std::size_t equals = text.find('=');
  return ReferenceStoredValue(equals == std::string_view::npos ? "" : text.substr(equals + 1));
}

}  // namespace cardwedge::fuzz
