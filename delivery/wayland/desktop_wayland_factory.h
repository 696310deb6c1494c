#pragma once

#include <memory>

#include "desktop.h"
#include "native_desktop.h"

namespace cardwedge {

// The Wayland delivery this desktop allows, tried in this order:
//  - wlroots compositors (sway, Hyprland, river, ...): a virtual keyboard and data control;
//  - GNOME: mutter's remote-desktop interface, no consent asked;
//  - elsewhere (KDE Plasma): the desktop portal's remote-desktop interface, which asks the user
//    once (its consent kept in $XDG_STATE_HOME/cardwedge/ where the portal can keep it);
// with the clipboard through data control where offered, else our X selection, which the
// compositor bridges to its Wayland clients. Where nothing serves, every delivery raises the
// reasons collected on the way.
std::unique_ptr<Desktop> MakeWaylandDesktop(ApplicationWindows windows);

}  // namespace cardwedge
