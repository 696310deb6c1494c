/*
 * Plain arithmetic for the help panel's layout; no control is touched here.
 */
#include "help_layout.h"

#include <algorithm>

namespace cardwedge {

std::vector<StackPlace> StackFromTop(std::span<const int> heights, int panelWidth) {
  const int width = std::max(0, panelWidth - 2 * kHelpPanelInset);
  std::vector<StackPlace> places;
  int top = kHelpPanelInset;
  for (int height : heights) {
    places.push_back({kHelpPanelInset, top, width, height});
    // Heights 50 and 3 give tops 11 and 61.
    top += height;
  }
  return places;
}

int DraggedMemoHeight(int heightAtDragStart, int offset) {
  // From 86, offset -70 gives 16, so 30 is returned.
  return std::max(kMinimumMemoHeight, heightAtDragStart + offset);
}

}  // namespace cardwedge
