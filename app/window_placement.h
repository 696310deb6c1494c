#pragma once

namespace cardwedge {

// A window's outer rectangle, or a screen's area, in the toolkit's screen coordinates.
struct ScreenRect {
  int left;
  int top;
  int width;
  int height;
};

// Where a window goes on a screen whose available area (without panels and docks) is
// `available`: at its designed place wherever it lies wholly in the area, else moved, never
// resized, by the least distance that shows it whole. A window larger than the area in a
// direction gets the area's top or left edge there, so that its title bar stays reachable.
ScreenRect PlaceWithin(ScreenRect window, ScreenRect available);

}  // namespace cardwedge
