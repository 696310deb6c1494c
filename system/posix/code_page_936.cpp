#include "code_page_936.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace cardwedge {
namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(::iconv_open(to, from)) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error("code page 936 is not available (iconv CP936)");
    }
  }
  ~Converter() { ::iconv_close(handle_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // The whole text converted; each sequence that cannot be converted (an invalid or cut-off one,
  // or a character the target lacks) becomes `replacement`, one per first byte or character.
  std::string Convert(std::string_view text, std::string_view replacement,
                      std::size_t skipped(std::string_view rest)) {
    std::string converted;
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char buffer[256];
    while (inLeft > 0) {
      char* out = buffer;
      std::size_t outLeft = sizeof buffer;
      const std::size_t result = ::iconv(handle_, &in, &inLeft, &out, &outLeft);
      converted.append(buffer, static_cast<std::size_t>(out - buffer));
      if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
        converted += replacement;
        const std::size_t skip = std::min(inLeft, skipped(std::string_view(in, inLeft)));
        in += skip;
        inLeft -= skip;
        ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return converted;
  }

 private:
  iconv_t handle_;
};

std::size_t OneByte(std::string_view) {
  return 1;
}

// The length of the UTF-8 sequence that starts `rest` (1 for a byte that starts none).
std::size_t OneCharacter(std::string_view rest) {
  const auto lead = static_cast<unsigned char>(rest.front());
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::size_t end = 1;
  while (end < length && end < rest.size() &&
         (static_cast<unsigned char>(rest[end]) & 0xC0) == 0x80) {
    ++end;
  }
  return end;
}

}  // namespace

std::string CodePage936ToUtf8(std::string_view text) {
  return Converter("UTF-8", "CP936").Convert(text, kReplacementCharacter, OneByte);
}

std::string Utf8ToCodePage936(std::string_view text) {
  return Converter("CP936", "UTF-8").Convert(text, "?", OneCharacter);
}

}  // namespace cardwedge
