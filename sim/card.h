#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "reader_operations.h"

namespace cardwedge::sim {

inline constexpr int kBlocksPerCard = 64;
inline constexpr int kBlockSize = 16;
using Block = std::array<std::uint8_t, kBlockSize>;

// A contactless card as the simulated reader sees it: its serial and 64 blocks of 16 bytes.
struct Card {
  CardSerial serial{};
  std::array<Block, kBlocksPerCard> blocks{};
};

class CardFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A card file is text, one entry a line; '#' starts a comment, blank lines are skipped:
//   serial 1A2B3C4D
//   block 8 text Goods receipt 1   (the rest of the line, taken byte for byte, zero-padded)
//   block 9 hex 41 42 00 FF        (up to 16 bytes, zero-padded)
// Blocks not named hold zeros.
Card ParseCard(std::string_view text);
Card LoadCardFile(const std::filesystem::path& path);

}  // namespace cardwedge::sim
