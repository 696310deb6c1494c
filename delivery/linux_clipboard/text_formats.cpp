/*
 * Keeps one table of format names and answers two questions from it: which names a text is offered
 * under, and in which encoding a request for a name is served. Both answers go through
 * OfferedText::In, so a name is announced exactly when a request for it can be served. The Latin-1
 * form is worked out once, when the OfferedText is built, and where it is missing the names that
 * need it drop out.
 */
#include "text_formats.h"

namespace cardwedge {
namespace {

struct TextFormat {
  std::string_view name;
  TextEncoding onX11;
  TextEncoding onWayland;
};

// In the order offered. TEXT lets the owner choose, and UTF-8 is ours. STRING is Latin-1 by
// definition. "text/plain" names no character set: X11 clients that ask for it expect Latin-1, as
// for STRING; Wayland clients take it for UTF-8.
constexpr TextFormat kTextFormats[] = {
    {"UTF8_STRING", TextEncoding::kUtf8, TextEncoding::kUtf8},
    {"text/plain;charset=utf-8", TextEncoding::kUtf8, TextEncoding::kUtf8},
    {"TEXT", TextEncoding::kUtf8, TextEncoding::kUtf8},
    {"STRING", TextEncoding::kLatin1, TextEncoding::kLatin1},
    {"text/plain", TextEncoding::kLatin1, TextEncoding::kUtf8},
};

TextEncoding EncodingOn(LinuxClipboard clipboard, const TextFormat& format) {
  return clipboard == LinuxClipboard::kX11Selection ? format.onX11 : format.onWayland;
}

// A Latin-1 format only where the text fits.
bool Offered(LinuxClipboard clipboard, const TextFormat& format, const OfferedText& text) {
  return text.In(EncodingOn(clipboard, format)) != nullptr;
}

}  // namespace

OfferedText::OfferedText(std::string utf8Text) : utf8(std::move(utf8Text)) {
  // A failed conversion leaves latin1 unset and throws the partial result away. An empty text
  // converts to an empty string, which still counts as having a Latin-1 form.
  if (std::string converted; Utf8ToLatin1(utf8, converted)) latin1 = std::move(converted);
}

const std::string* OfferedText::In(TextEncoding encoding) const {
  if (encoding == TextEncoding::kUtf8) return &utf8;
  // Points into this object, so the result is good only while the OfferedText lives unchanged.
  return latin1 ? &*latin1 : nullptr;
}

std::vector<std::string_view> TextFormatNames() {
  std::vector<std::string_view> names;
  for (const TextFormat& format : kTextFormats) names.push_back(format.name);
  return names;
}

std::vector<std::string_view> OfferedFormats(LinuxClipboard clipboard, const OfferedText& text) {
  std::vector<std::string_view> names;
  for (const TextFormat& format : kTextFormats) {
    if (Offered(clipboard, format, text)) names.push_back(format.name);
  }
  return names;
}

std::optional<TextEncoding> ServedEncoding(LinuxClipboard clipboard, std::string_view name,
                                           const OfferedText& text) {
  for (const TextFormat& format : kTextFormats) {
    if (format.name != name) continue;
    const TextEncoding encoding = EncodingOn(clipboard, format);
    // With "€" in the text there is no Latin-1 form: "text/plain" then gives nothing on X11 but
    // kUtf8 on Wayland, and "STRING" gives nothing on either.
    if (text.In(encoding) == nullptr) return std::nullopt;
    return encoding;
  }
  return std::nullopt;
}

bool Utf8ToLatin1(std::string_view utf8, std::string& latin1) {
  latin1.clear();
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      latin1 += static_cast<char>(byte);
    } else if ((byte == 0xC2 || byte == 0xC3) && i + 1 < utf8.size()) {
      // Only the lead bytes C2 and C3 encode U+0080 to U+00FF. "é" is C3 A9: C3 gives 3 << 6 = C0,
      // A9 gives 29, together E9.
      latin1 +=
          static_cast<char>(((byte & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      // Reached also by a C2 or C3 that ends the text. `latin1` then holds what was converted so
      // far, so callers must go by the result.
      return false;
    }
  }
  return true;
}

}  // namespace cardwedge
