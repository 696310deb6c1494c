#pragma once

#include <span>
#include <vector>

namespace cardwedge {

// The help window's panel: its memos and splitters stand from the top, each keeping its height
// and taking the panel's width, as top-aligned controls do; the OK button keeps its place.
inline constexpr int kHelpPanelInset = 11;     // a 1-pixel bevel and a 10-pixel border
inline constexpr int kMinimumMemoHeight = 30;  // a splitter never squeezes a memo below this
// What the stand-in CJK font needs for the memos' 15-pixel lines.
inline constexpr int kHelpMemoFontPixels = 12;

struct StackPlace {
  int left;
  int top;
  int width;
  int height;
};

// The places of the stacked controls, from the top, for their heights and the panel's width.
std::vector<StackPlace> StackFromTop(std::span<const int> heights, int panelWidth);

// The height of the memo above a splitter dragged by `offset` pixels since the drag began.
int DraggedMemoHeight(int heightAtDragStart, int offset);

}  // namespace cardwedge
