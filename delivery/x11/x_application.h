#pragma once

#include <X11/Xlib.h>

namespace cardwedge {

// The application behind an X resource: its client connection and, where the server can tell,
// the process that holds that connection. An application may speak through several connections
// (LibreOffice's own backend and Wine fetch the clipboard on one and take the keys on another),
// so the same process counts as the same application.
struct XApplication {
  XID client = 0;       // the resource-id base of its connection; 0: the server cannot tell
  long processId = -1;  // -1 where the server cannot tell (a remote client)

  // Where the server cannot tell whose a resource is, any two count as the same.
  bool IsSameAs(const XApplication& other) const;
};

// The application that made `resource` (a window, say), as the server's X-Resource extension
// tells; one round trip. Call it while the resource exists, in an XErrorTrap.
XApplication ApplicationOf(Display* display, XID resource);

}  // namespace cardwedge
