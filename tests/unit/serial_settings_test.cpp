/*
 * Checks the conversion of a "speed,parity,data bits,stop bits" text into SerialSettings:
 * well-formed texts must give the exact fields, and malformed ones must throw SettingsTextError
 * with the text quoted in the message.
 */
#include "serial_settings.h"

#include <gtest/gtest.h>

namespace cardwedge {
namespace {

using Parity = SerialSettings::Parity;
using StopBits = SerialSettings::StopBits;

// The parity letter counts in either case, and 1.5 is a stop bit value of its own beside 1 and 2.
TEST(ParseSerialSettings, ReadsSpeedParityDataAndStopBits) {
  EXPECT_EQ(ParseSerialSettings("9600,N,8,1"),
            (SerialSettings{9600, Parity::kNone, 8, StopBits::kOne}));
  EXPECT_EQ(ParseSerialSettings("19200,e,7,2"),
            (SerialSettings{19200, Parity::kEven, 7, StopBits::kTwo}));
  EXPECT_EQ(ParseSerialSettings("110,O,5,1.5"),
            (SerialSettings{110, Parity::kOdd, 5, StopBits::kOnePointFive}));
  EXPECT_EQ(ParseSerialSettings("1200,M,8,1").parity, Parity::kMark);
  EXPECT_EQ(ParseSerialSettings("1200,s,8,1").parity, Parity::kSpace);
}

TEST(ParseSerialSettings, RejectsMalformedTextNamingIt) {
  // Each text breaks one rule: too few or too many fields, an unknown letter, a number out of
  // range, a blank at either end, or the wrong separator.
  const char* rejected[] = {"",
                            "9600",
                            "9600,N,8",
                            "9600,N,8,1,",
                            "9600,X,8,1",
                            "9600,NN,8,1",
                            "abc,N,8,1",
                            "-9600,N,8,1",
                            "0,N,8,1",
                            "9600,N,9,1",
                            "9600,N,3,1",
                            "9600,N,8,3",
                            " 9600,N,8,1",
                            "9600,N,8,1 ",
                            "9600;N;8;1"};
  for (const char* text : rejected) {
    try {
      ParseSerialSettings(text);
      // Reached only when nothing was thrown; the failure is not fatal, so the remaining texts are
      // still tried.
      ADD_FAILURE() << '"' << text << "\" was accepted";
    } catch (const SettingsTextError& error) {
      EXPECT_NE(std::string(error.what()).find(std::string("\"") + text + "\""), std::string::npos)
          << error.what();
    }
  }
}

}  // namespace
}  // namespace cardwedge
