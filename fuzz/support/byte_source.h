#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cardwedge::fuzz {

// The fuzzer's input read from the front, one decision at a time. Once it is used up every read
// gives zeros, so a short input still drives a run to its end.
class ByteSource {
 public:
  ByteSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Exhausted() const { return position_ >= size_; }
  std::size_t Remaining() const { return Exhausted() ? 0 : size_ - position_; }
  std::uint8_t Byte();
  std::vector<std::uint8_t> Bytes(std::size_t count);
  std::string Text(std::size_t length);

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

}  // namespace cardwedge::fuzz
