#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace cardwedge::fuzz {

// A broken oracle ends the run with a message; libFuzzer keeps the input as a finding.
[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "oracle broken: %s\n", what.c_str());
  std::abort();
}

// "3C 04 01": bytes in hexadecimal, for the messages.
inline std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (!text.empty()) text += ' ';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

// An error's text as what() gives it: a C string, so it ends at a zero byte of the named text.
inline std::string AsWhat(const std::string& message) {
  return message.substr(0, message.find('\0'));
}

}  // namespace cardwedge::fuzz
