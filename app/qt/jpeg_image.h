#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace cardwedge {

// An image as 8-bit RGB triples, row by row from the top.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

class ImageDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes a JPEG (the logo) with libjpeg; raises ImageDecodeError on damaged data.
RgbImage DecodeJpeg(std::span<const std::uint8_t> jpeg);

}  // namespace cardwedge
