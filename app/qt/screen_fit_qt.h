#pragma once

class QWidget;

namespace cardwedge {

// Keeps a top-level window wholly on its screen's available area from its first show on: at its
// designed place wherever that fits, else moved, never resized (a scale factor or a small screen
// would otherwise put it partly or wholly off the screen). The window manager's frame counts.
void KeepWholeOnScreen(QWidget& window);

}  // namespace cardwedge
