#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cardwedge {

// Raised when the setting file cannot be written; the text is "Unable to write to <path>".
class SettingFileError : public std::runtime_error {
 public:
  explicit SettingFileError(const std::filesystem::path& path);
};

inline constexpr char kSettingFileName[] = "sserver.ini";

// sserver.ini in the program's folder: the program's only configuration.
std::filesystem::path SettingFilePath(const std::filesystem::path& programDirectory);

// The value of `key` in `section`, read as Windows reads a private profile: lines end in CR LF,
// LF or a lone CR; names matched without regard to case, the first occurrence counting; blanks
// (the DOS end-of-file mark 0x1A among them) around names and values and one pair of enclosing
// quotes removed; at most 2047 characters. Empty when the file, section or key is missing. Never
// raises, never creates the file.
std::string ReadSetting(const std::filesystem::path& file, std::string_view section,
                        std::string_view key);

// Stores `value` unchanged as the value of `key` in `section`: the first such key has its value
// replaced where it stands; a missing key, section or file is added. Every other byte of the file
// stays as it was. The new content replaces the file in one step that survives a crash or power
// cut, keeping the file's owner, group and mode; a linked file is written where its link leads,
// the file created there if need be. Raises SettingFileError when the file or its folder cannot
// be written, or is read-only, or the value holds a line break, and then changes nothing.
void WriteSetting(const std::filesystem::path& file, std::string_view section, std::string_view key,
                  std::string_view value);

}  // namespace cardwedge
