/*
 * Reads a card description line by line into a Card that starts out all zeros. NextWord cuts each
 * line into words, ParseHexByte turns digit pairs into bytes, and whatever does not fit raises
 * CardFileError with its line number. LoadCardFile reads the whole file, hands it to ParseCard and
 * puts the path in front of the error text.
 */
#include "card.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace cardwedge::sim {
namespace {

// Skips leading blanks but takes just one after the word, so further blanks stay in `rest`: after
// "text", two blanks and "A", the block text is " A". An empty result means the line is used up.
std::string_view NextWord(std::string_view& rest) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  const std::size_t end = std::min(rest.find(' '), rest.size());
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  if (!rest.empty()) rest.remove_prefix(1);  // the one blank that ends the word
  return word;
}

std::uint8_t ParseHexByte(std::string_view word, int lineNumber) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, 16);
  // The end check refuses "4G", where parsing stops after the 4; the size check refuses "4" and
  // "041", which would parse.
  if (error != std::errc() || end != word.data() + word.size() || word.size() != 2) {
    throw CardFileError("line " + std::to_string(lineNumber) + ": '" + std::string(word) +
                        "' is not a hexadecimal byte");
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

Card ParseCard(std::string_view text) {
  Card card;
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t newline = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, newline);
    // A last line without a newline has newline == text.size(), so the removal is clamped to what
    // is left.
    text.remove_prefix(std::min(newline + 1, text.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);

    std::string_view rest = line;
    const std::string_view keyword = NextWord(rest);
    const auto fail = [lineNumber](const std::string& why) {
      return CardFileError("line " + std::to_string(lineNumber) + ": " + why);
    };

    if (keyword.empty() || keyword.starts_with('#')) continue;
    if (keyword == "serial") {
      const std::string_view digits = NextWord(rest);
      if (digits.size() != 8 || !rest.empty()) throw fail("serial needs eight hexadecimal digits");
      for (std::size_t i = 0; i < 4; ++i) {
        card.serial[i] = ParseHexByte(digits.substr(2 * i, 2), lineNumber);
      }
      continue;
    }
    if (keyword != "block") throw fail("expected 'serial' or 'block'");

    const std::string_view numberWord = NextWord(rest);
    int number = -1;
    // from_chars leaves -1 in place when the word is missing, is no number or overflows, so the
    // range check below catches these too.
    std::from_chars(numberWord.data(), numberWord.data() + numberWord.size(), number);
    if (number < 0 || number >= kBlocksPerCard) throw fail("block number is not 0 to 63");

    Block& block = card.blocks[static_cast<std::size_t>(number)];
    // Clearing first pads short entries with zeros and makes a repeated block replace the earlier
    // one entirely.
    block.fill(0);
    const std::string_view form = NextWord(rest);
    if (form == "text") {
      if (rest.size() > kBlockSize) throw fail("text longer than 16 bytes");
      std::copy(rest.begin(), rest.end(), block.begin());
    } else if (form == "hex") {
      std::size_t filled = 0;
      for (std::string_view word = NextWord(rest); !word.empty(); word = NextWord(rest)) {
        if (filled == kBlockSize) throw fail("more than 16 bytes");
        block[filled++] = ParseHexByte(word, lineNumber);
      }
    } else {
      throw fail("expected 'text' or 'hex' after the block number");
    }
  }
  return card;
}

Card LoadCardFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw CardFileError(path.string() + ": cannot be read");
  std::ostringstream content;
  content << file.rdbuf();
  try {
    return ParseCard(content.str());
  } catch (const CardFileError& error) {
    throw CardFileError(path.string() + ": " + error.what());
  }
}

}  // namespace cardwedge::sim
