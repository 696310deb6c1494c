// What an operator is told when a port cannot be opened, from facts given as a machine would
// show them: no second user needed.
#include "port_trouble.h"

#include <gtest/gtest.h>

namespace cardwedge {
namespace {

// The advice is chosen by the flags: the adduser command appears only where the group may use the
// device and the user is neither listed in it nor in it now. Listed but not yet in it calls for a
// new login alone, and the other rows get the bare refusal.
TEST(PortTrouble, PermissionDenied_SaysWhichGroupAndWhatToDo) {
  const std::filesystem::path device = "/dev/ttyUSB0";
  const struct {
    const char* situation;
    // Flags that a row leaves out take the defaults of AccessFacts.
    AccessFacts facts;
    const char* told;
  } cases[] = {
      {"not in the group",
       {.user = "alice", .group = "dialout", .groupMayUse = true},
       "permission denied: /dev/ttyUSB0 is for group dialout, which alice is not in: sudo adduser "
       "alice dialout, then log in again"},
      {"joined since logging in",
       {.user = "alice", .group = "dialout", .groupMayUse = true, .inGroupListed = true},
       "permission denied: alice joined group dialout after logging in; log in again"},
      {"in the group, refused all the same (an access list, a policy)",
       {.user = "alice", .group = "dialout", .groupMayUse = true, .inGroupNow = true},
       "permission denied"},
      {"a group that may not use it: joining would not help",
       {.user = "alice", .group = "root", .groupMayUse = false},
       "permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.situation);
    EXPECT_EQ(ExplainPermissionDenied(c.facts, device), c.told);
  }
}

TEST(PortTrouble, Busy_NamesTheUsersOwnProgramsElseWhoElseMayHoldIt) {
  EXPECT_EQ(ExplainBusy({{4242, "minicom"}}),
            "device busy: held by your program minicom (process 4242)");
  // Holders keep the order given, and the lead-in is said once for both.
  EXPECT_EQ(ExplainBusy({{4242, "minicom"}, {4343, "screen"}}),
            "device busy: held by your program minicom (process 4242), screen (process 4343)");
  // An empty list still means busy: no program of the user's own was found, so the text points
  // elsewhere.
  EXPECT_EQ(ExplainBusy({}),
            "device busy: held by another user or the system, for example a modem manager "
            "examining a newly plugged device");
}

}  // namespace
}  // namespace cardwedge
