#pragma once

#include <QDBusError>
#include <string>

namespace cardwedge {

// A desktop service that the program calls over D-Bus to type: mutter's remote-desktop interface,
// the desktop portal.
struct DBusService {
  const char* name;         // as the user reads it: "the desktop portal"
  const char* whenMissing;  // why it is not on the bus, as far as we can tell
};

// The reason a call to the service failed, in words the user can act on for the usual errors (not
// there, no answer, refused, no such interface), in the service's own words for the rest. `step`
// says what the call was for ("starting the session").
std::string DescribeDBusError(const DBusService& service, const char* step,
                              const QDBusError& error);

}  // namespace cardwedge
