/*
 * Hands out the input byte by byte; Bytes and Text draw through Byte, so past the end they keep
 * the requested length, padded with zeros.
 */
#include "byte_source.h"

namespace cardwedge::fuzz {

std::uint8_t ByteSource::Byte() {
  return position_ < size_ ? data_[position_++] : 0;
}

std::vector<std::uint8_t> ByteSource::Bytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (std::uint8_t& byte : bytes) byte = Byte();
  return bytes;
}

std::string ByteSource::Text(std::size_t length) {
  std::string text(length, '\0');
  for (char& c : text) c = static_cast<char>(Byte());
  return text;
}

}  // namespace cardwedge::fuzz
