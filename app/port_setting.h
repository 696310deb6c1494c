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
inline constexpr char kDefaultPortText[] = "3";

// sserver.ini in the program's folder: the only place the port is stored.
std::filesystem::path SettingFilePath(const std::filesystem::path& programDirectory);

// The value of key "port" in section "server", read as Windows reads a private profile: lines end
// in CR LF, LF or a lone CR; names matched without regard to case, the first occurrence counting;
// blanks (the DOS end-of-file mark 0x1A among them) around names and values and one pair of
// enclosing quotes removed; at most 2047 characters. "3" when the file, section or key is missing
// or the value is empty. Never raises, never creates the file.
std::string ReadPortSetting(const std::filesystem::path& file);

// Stores `portText` unchanged as the value of key "port" in section "server": the first such key
// has its value replaced where it stands; a missing key, section or file is added. Every other
// byte of the file stays as it was. The new content replaces the file in one step that survives a
// crash or power cut, keeping the file's owner, group and mode; a linked file is written where
// its link leads, the file created there if need be. Raises SettingFileError when the file or its
// folder cannot be written, or is read-only, and then changes nothing.
void SavePortSetting(const std::filesystem::path& file, std::string_view portText);

}  // namespace cardwedge
