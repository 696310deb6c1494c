#pragma once

#include <memory>

#include "desktop.h"
#include "native_desktop.h"

namespace cardwedge {

// The Wayland delivery this desktop allows. The keys, tried in this order:
//  - wlroots compositors (sway, Hyprland, river, ...): a virtual keyboard;
//  - GNOME: a remote-desktop session of mutter's, no consent asked;
//  - elsewhere (KDE Plasma): a remote-desktop session of the desktop portal's, which may ask the
//    user once (the consent kept in $XDG_STATE_HOME/cardwedge/ where the portal can keep it);
// the clipboard through data control where offered (wlroots compositors, KDE Plasma), else our X
// selection, which the compositor bridges to its Wayland clients. Where nothing serves, every
// delivery raises the reasons collected on the way. `diagnostics`: where what a delivery cannot
// confirm is noted.
std::unique_ptr<Desktop> MakeWaylandDesktop(ApplicationWindows windows,
                                            std::ostream* diagnostics = nullptr);

}  // namespace cardwedge
