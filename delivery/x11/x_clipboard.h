#pragma once

#include <memory>

#include "text_clipboard.h"

namespace cardwedge {

// The CLIPBOARD selection served by ClipboardOwnerX11, for code that must not see Xlib's macros
// (Qt's headers refuse to follow them): GNOME's Wayland sessions offer our text through
// Xwayland. Raises DesktopError when the display cannot be opened.
std::unique_ptr<TextClipboard> MakeXClipboard();

}  // namespace cardwedge
