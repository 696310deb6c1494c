/*
 * Maps one setting to a ReplyWait by comparing its lower-cased text with a single word.
 */
#include "reply_wait_setting.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace cardwedge {
namespace {

constexpr char kSection[] = "reader";
constexpr char kKey[] = "replies";
constexpr char kEarlyValue[] = "early";

}  // namespace

ReplyWait ReadReplyWaitSetting(const std::filesystem::path& file) {
  std::string value = ReadSetting(file, kSection, kKey);
  // Taking unsigned char keeps bytes above 0x7F from reaching std::tolower as negative values,
  // which is undefined.
  std::ranges::transform(value, value.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return value == kEarlyValue ? ReplyWait::kEarly : ReplyWait::kFixed;
}

}  // namespace cardwedge
