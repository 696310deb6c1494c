#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cardwedge::fuzz {

// The setting file's reading rules written out plainly, as the oracles' reference:
// - lines end at LF, CR LF or a lone CR;
// - blanks are space, tab, vertical tab, form feed and the DOS end-of-file byte 1A;
// - a header line, blank-trimmed, starts with '[' and holds a ']'; its name is the blank-trimmed
//   text between the '[' and the first ']';
// - the first section named "server" (ASCII letters in any case) counts, up to the next header;
// - in it the first line whose blank-trimmed text before its first '=' (the whole line without
//   one) is "port" in any case holds the value: the blank-trimmed text after that '=' ("" without
//   one), one pair of enclosing quotes (both " or both ') removed, cut to 2047 characters;
// - an empty value, no key, no section or no file give "3".

// One line of a file: where its text starts and ends, and where the next line starts.
struct ReferenceLine {
  std::size_t start;
  std::size_t end;   // just before its line end
  std::size_t next;  // just after its line end
};
std::vector<ReferenceLine> ReferenceLinesOf(std::string_view content);

// Where the port key of the first server section stands, as indexes into the lines.
struct ReferencePortPlace {
  std::optional<std::size_t> header;  // the section's header line
  std::size_t sectionEnd = 0;         // the next header line, or the number of lines
  std::optional<std::size_t> key;     // the first port line in the section
};
ReferencePortPlace ReferenceFindPort(std::string_view content,
                                     const std::vector<ReferenceLine>& lines);

// What reading gives for the text after the key's '='.
std::string ReferenceStoredValue(std::string_view afterEquals);

// What reading gives for a file's content; nullopt for no file.
std::string ReferencePortSetting(std::optional<std::string_view> content);

bool IsSettingBlank(char c);

}  // namespace cardwedge::fuzz
