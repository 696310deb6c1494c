/*
 * Keeps the port as plain text under one fixed section and key of the setting file, neither
 * parsing nor checking it in either direction.
 */
#include "port_setting.h"

namespace cardwedge {
namespace {

constexpr char kSection[] = "server";
constexpr char kKey[] = "port";

}  // namespace

std::string ReadPortSetting(const std::filesystem::path& file) {
  const std::string value = ReadSetting(file, kSection, kKey);
  return value.empty() ? kDefaultPortText : value;
}

void SavePortSetting(const std::filesystem::path& file, std::string_view portText) {
  WriteSetting(file, kSection, kKey, portText);
}

}  // namespace cardwedge
