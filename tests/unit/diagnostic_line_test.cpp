#include "diagnostic_line.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace cardwedge {
namespace {

std::string LineAt(std::int64_t secondsSinceEpoch) {
  std::ostringstream line;
  WriteDiagnosticLine(line, "auto-swipe mode off", secondsSinceEpoch);
  return line.str();
}

// Moments past the end of a 32-bit count of seconds (2038-01-19 03:14:07 UTC) carry the right
// date on every build, the 32-bit Windows program's too, where such a count would wrap to 1901.
// The machine's time zone is whatever it is: each moment is compared with the same day and time of
// day in a year before 2038, which every build converts, and whose local text differs only in its
// year.
TEST(DiagnosticLine, AfterTheYear2038_LocalDateAndTimeAsBefore2038) {
  struct MomentCase {
    const char* name;
    std::int64_t moment;
    const char* year;
    std::int64_t sameDayBefore2038;
    const char* yearBefore2038;
  };
  const MomentCase cases[] = {
      {"the first second past 32 bits, 2038-01-19 03:14:08 UTC", 2147483648, "2038", 2021253248,
       "2034"},
      {"a leap day, 2040-02-29 12:00:00 UTC", 2214129600, "2040", 2087899200, "2036"},
      {"past 32 bits without sign, 2106-02-07 06:28:16 UTC", 4294967296, "2106", 2022906496,
       "2034"},
  };
  for (const MomentCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = LineAt(c.sameDayBefore2038);
    ASSERT_EQ(before.substr(0, 5), std::string(c.yearBefore2038) + "-") << before;
    EXPECT_EQ(LineAt(c.moment), c.year + before.substr(4));
  }
}

TEST(DiagnosticLine, LocalTimeThenProgramNameThenWhatHappened) {
  EXPECT_TRUE(std::regex_match(
      LineAt(2214129600),
      std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d cardwedge: auto-swipe mode off\n)")))
      << LineAt(2214129600);
}

}  // namespace
}  // namespace cardwedge
