/*
 * Turns a failed D-Bus call into one sentence by matching the error's exact name against groups of
 * standard errors; a name outside them falls through to the last return, which keeps the raw name
 * and message.
 */
#include "dbus_error_text.h"

namespace cardwedge {

std::string DescribeDBusError(const DBusService& service, const char* step,
                              const QDBusError& error) {
  const QString name = error.name();
  const std::string message = error.message().toStdString();
  const auto is = [&name](const char* errorName) { return name == QLatin1String(errorName); };
  if (is("org.freedesktop.DBus.Error.ServiceUnknown") ||
      is("org.freedesktop.DBus.Error.NameHasNoOwner")) {
    // Leaves out the step, since with nobody on the bus under that name every call would fail
    // alike.
    return std::string(service.name) + " is not available (" + service.whenMissing + ")";
  }
  if (is("org.freedesktop.DBus.Error.NoReply") || is("org.freedesktop.DBus.Error.Timeout")) {
    return std::string(service.name) + " did not answer in time (" + step + ")";
  }
  if (is("org.freedesktop.DBus.Error.AccessDenied")) {
    return std::string(service.name) + " refused keyboard access (" + step + "): " + message;
  }
  if (is("org.freedesktop.DBus.Error.UnknownInterface") ||
      is("org.freedesktop.DBus.Error.UnknownMethod") ||
      is("org.freedesktop.DBus.Error.InvalidArgs")) {
    return std::string(service.name) + " offers no remote-desktop keyboard here (" + step +
           "): " + message;
  }
  // For example "the desktop portal: starting the session failed:
  // org.freedesktop.DBus.Error.Failed: " and then the service's message.
  return std::string(service.name) + ": " + step + " failed: " + name.toStdString() + ": " +
         message;
}

}  // namespace cardwedge
