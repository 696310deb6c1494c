/*
 * Pins down how a text becomes a 32-bit integer and how that becomes a port number. Accepted and
 * rejected texts stand in tables, and a failure prints its text in quotes so that blanks show.
 */
#include "port_number.h"

#include <gtest/gtest.h>

namespace cardwedge {
namespace {

struct Conversion {
  const char* text;
  std::int32_t value;
};

TEST(ConvertToInteger, AcceptsDecimalAndHexadecimalForms) {
  // Hexadecimal forms may fill all 32 bits and are then read with the sign bit, so $FFFFFFFF is
  // -1, while decimal stops at 2147483647. The lowest value is written as a subtraction because
  // 2147483648 does not fit an int.
  const Conversion cases[] = {
      {"3", 3},
      {"  3", 3},
      {"+7", 7},
      {"-1", -1},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"$1F", 31},
      {"x1f", 31},
      {"X10", 16},
      {"0x0A", 10},
      {"0XfF", 255},
      {"$FFFFFFFF", -1},
      {"  $80000000", -2147483647 - 1},
      {"0", 0},
  };
  for (const Conversion& c : cases) {
    EXPECT_EQ(ConvertToInteger(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(ConvertToInteger, RaisesOnAnythingElse) {
  const char* rejected[] = {
      "",           " ",           "3 ",         "COM3",
      "3a",         "+",           "-",          "$",
      "0x",         "x",           "+$10",       "-0x10",
      "2147483648", "-2147483649", "$100000000", "99999999999999999999",
      "1.5",        "\t3",
      "３",  // a full-width digit is no digit
  };
  for (const char* text : rejected) {
    EXPECT_THROW(ConvertToInteger(text), IntegerConversionError) << '"' << text << '"';
  }
}

TEST(ConvertToInteger, ErrorNamesTheText) {
  try {
    ConvertToInteger("COM3");
    FAIL() << "no error raised";
  } catch (const IntegerConversionError& error) {
    EXPECT_STREQ(error.what(), "'COM3' is not a valid integer value");
  }
}

TEST(PortNumberFromText, TakesTheLowEightBits) {
  EXPECT_EQ(PortNumberFromText("3"), 3);
  // 260 is 256 + 4, so 4 is left; -1 has all bits set and leaves 255.
  EXPECT_EQ(PortNumberFromText("260"), 4);
  EXPECT_EQ(PortNumberFromText("256"), 0);
  EXPECT_EQ(PortNumberFromText("-1"), 255);
  EXPECT_EQ(PortNumberFromText("$103"), 3);
}

}  // namespace
}  // namespace cardwedge
