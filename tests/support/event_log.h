#pragma once

#include <string>
#include <vector>

namespace cardwedge::testing {

// One ordered record of what the fakes saw, so a test can check the order of port settings,
// sleeps and writes across objects.
using EventLog = std::vector<std::string>;

}  // namespace cardwedge::testing
