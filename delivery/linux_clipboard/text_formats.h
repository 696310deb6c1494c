#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cardwedge {

// The formats a card's text is offered in on the Linux clipboards, the X11 selection and
// Wayland's data control alike (Wayland took its type names from X11): one table for both.

enum class TextEncoding { kUtf8, kLatin1 };

enum class LinuxClipboard { kX11Selection, kWaylandDataControl };

// The text in both encodings; Latin-1 only where every character fits.
struct OfferedText {
  explicit OfferedText(std::string utf8Text);
  std::string utf8;
  std::optional<std::string> latin1;

  // The bytes of `encoding`; nothing where the text has no such form.
  const std::string* In(TextEncoding encoding) const;
};

// Every format name either clipboard may offer, whatever the text.
std::vector<std::string_view> TextFormatNames();

// The format names offered with a text on `clipboard`, in the order offered: the Latin-1 ones
// only where `text` fits Latin-1.
std::vector<std::string_view> OfferedFormats(LinuxClipboard clipboard, const OfferedText& text);

// How a request for `format` is served on `clipboard`: the encoding of the bytes sent, or nothing
// for a format not offered for this text.
std::optional<TextEncoding> ServedEncoding(LinuxClipboard clipboard, std::string_view format,
                                           const OfferedText& text);

// The same text in Latin-1, or nothing when a character does not fit.
bool Utf8ToLatin1(std::string_view utf8, std::string& latin1);

}  // namespace cardwedge
