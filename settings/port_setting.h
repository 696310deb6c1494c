#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "setting_file.h"

namespace cardwedge {

inline constexpr char kDefaultPortText[] = "3";

// The value of key "port" in section "server" of the setting file (see ReadSetting), or "3" when
// the file, section or key is missing or the value is empty. Never raises, never creates the file.
std::string ReadPortSetting(const std::filesystem::path& file);

// Stores `portText` unchanged as the value of key "port" in section "server" (see WriteSetting).
// Raises SettingFileError when the file cannot be written, and then changes nothing.
void SavePortSetting(const std::filesystem::path& file, std::string_view portText);

}  // namespace cardwedge
