/*
 * Checks PlaceWithin on a table of window and available rectangles: the size never changes, and
 * each axis is shifted separately, only as far as needed to bring the window inside.
 */
#include "window_placement.h"

#include <gtest/gtest.h>

namespace cardwedge {
namespace {

// Lookup from inside gtest's templates does not reach this unnamed namespace, so the test compares
// within EXPECT_TRUE instead of using EXPECT_EQ.
bool operator==(const ScreenRect& a, const ScreenRect& b) {
  return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

TEST(WindowPlacementTest, DesignedPlaceWhereItFits_ElseMovedTheLeastNeverResized) {
  struct PlaceCase {
    const char* name;
    ScreenRect window;
    ScreenRect available;
    ScreenRect expected;
  };
  const ScreenRect screen{0, 0, 1024, 768};
  // A window past the far edge ends flush with it: 768 - 340 gives top 428. Where it is larger
  // than the area, the near edge wins: 768 - 890 would be -122, so top becomes 0.
  const PlaceCase cases[] = {
      {"fits: kept", {35, 467, 293, 170}, screen, {35, 467, 293, 170}},
      {"touching the edges: kept", {0, 598, 1024, 170}, screen, {0, 598, 1024, 170}},
      {"below the bottom (doubled place)", {70, 934, 586, 340}, screen, {70, 428, 586, 340}},
      {"past the right edge", {900, 100, 293, 170}, screen, {731, 100, 293, 170}},
      {"above and left of the area", {-50, -20, 293, 170}, screen, {0, 0, 293, 170}},
      {"under a top panel", {35, 0, 293, 170}, {0, 27, 1024, 741}, {35, 27, 293, 170}},
      {"taller than the area: top edge", {299, 124, 570, 890}, screen, {299, 0, 570, 890}},
      {"wider than the area: left edge", {10, 10, 1100, 100}, screen, {0, 10, 1100, 100}},
      {"second screen to the right",
       {35, 467, 293, 170},
       {1024, 0, 800, 600},
       {1024, 430, 293, 170}},
  };
  for (const PlaceCase& c : cases) {
    EXPECT_TRUE(PlaceWithin(c.window, c.available) == c.expected) << c.name;
  }
}

}  // namespace
}  // namespace cardwedge
