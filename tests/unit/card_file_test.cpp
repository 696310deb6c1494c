/*
 * Checks the parser of card texts from both sides: one text whose serial and blocks are compared
 * byte for byte, and a table of single bad lines that must each raise CardFileError.
 */
#include <gtest/gtest.h>

#include "card.h"

namespace cardwedge::sim {
namespace {

TEST(ParseCard, ReadsSerialTextAndHexBlocks) {
  const Card card = ParseCard(
      "# a comment\r\n"
      "serial 0AFF009C\n"
      "\n"
      "block 8 text  blank, comma\n"
      "block 9 hex 41 FF 00 9c\n");
  EXPECT_EQ(card.serial, (CardSerial{0x0A, 0xFF, 0x00, 0x9C}));
  // The line has two blanks after "text": the first ends the keyword, the second belongs to the
  // block.
  const std::string text = " blank, comma";
  EXPECT_TRUE(std::equal(text.begin(), text.end(), card.blocks[8].begin()));
  EXPECT_EQ(card.blocks[8][text.size()], 0);
  EXPECT_EQ(card.blocks[9], (Block{0x41, 0xFF, 0x00, 0x9C}));
  EXPECT_EQ(card.blocks[10], Block{});
}

TEST(ParseCard, RejectsMalformedLinesNamingTheLine) {
  const char* rejected[] = {
      "serial 0AFF00",
      "serial 0AFF009G",
      "block 64 text x",
      "block 8 text 12345678901234567",
      "block 8 hex 1 2",
      "block 8 hex "
      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
      "block 8 base64 QQ==",
      "sector 2",
  };
  for (const char* line : rejected) {
    try {
      ParseCard(std::string("serial 00000000\n") + line + "\n");
      ADD_FAILURE() << line << " was accepted";
    } catch (const CardFileError& error) {
      EXPECT_TRUE(std::string(error.what()).starts_with("line 2: ")) << error.what();
    }
  }
}

}  // namespace
}  // namespace cardwedge::sim
