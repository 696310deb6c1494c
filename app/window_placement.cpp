#include "window_placement.h"

#include <algorithm>

namespace cardwedge {
namespace {

// The start of a span of `length` moved into [areaStart, areaStart + areaLength) as little as
// possible; the area's start where the span is the longer.
int FitSpan(int start, int length, int areaStart, int areaLength) {
  return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

}  // namespace

ScreenRect PlaceWithin(ScreenRect window, ScreenRect available) {
  window.left = FitSpan(window.left, window.width, available.left, available.width);
  window.top = FitSpan(window.top, window.height, available.top, available.height);
  return window;
}

}  // namespace cardwedge
