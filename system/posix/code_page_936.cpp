#include "code_page_936.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace cardwedge {
namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

class Converter {
 public:
  Converter() : handle_(::iconv_open("UTF-8", "CP936")) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error("code page 936 is not available (iconv CP936)");
    }
  }
  ~Converter() { ::iconv_close(handle_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  iconv_t Get() const { return handle_; }

 private:
  iconv_t handle_;
};

}  // namespace

std::string CodePage936ToUtf8(std::string_view text) {
  Converter converter;
  std::string utf8;
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char buffer[256];
  while (inLeft > 0) {
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t result = ::iconv(converter.Get(), &in, &inLeft, &out, &outLeft);
    utf8.append(buffer, static_cast<std::size_t>(out - buffer));
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // An invalid or cut-off byte sequence: one replacement character for its first byte.
      utf8 += kReplacementCharacter;
      ++in;
      --inLeft;
      ::iconv(converter.Get(), nullptr, nullptr, nullptr, nullptr);
    }
  }
  return utf8;
}

}  // namespace cardwedge
