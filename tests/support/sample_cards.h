#pragma once

#include <filesystem>
#include <string>

#include "card.h"

namespace cardwedge::testing {

// A card of sim/cards, by its file name ("goods-receipt.card").
inline sim::Card SampleCard(const std::string& fileName) {
  return sim::LoadCardFile(std::filesystem::path(CARDWEDGE_SAMPLE_CARDS) / fileName);
}

// The card text a card must give: its thirty blocks up to their first zero byte, joined by ",".
inline std::string CardTextOf(const sim::Card& card) {
  std::string text;
  for (int sector = 2; sector <= 11; ++sector) {
    for (int block = 4 * sector; block < 4 * sector + 3; ++block) {
      if (block != 8) text += ',';
      for (std::uint8_t byte : card.blocks[static_cast<std::size_t>(block)]) {
        if (byte == 0) break;
        text += static_cast<char>(byte);
      }
    }
  }
  return text;
}

}  // namespace cardwedge::testing
