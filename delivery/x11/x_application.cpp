/*
 * Asks the X server which client connection and which process stand behind a resource, and
 * compares two such answers; whatever the server does not tell keeps its default, which the
 * comparison allows for.
 */
#include "x_application.h"

#include <X11/extensions/XRes.h>

namespace cardwedge {

bool XApplication::IsSameAs(const XApplication& other) const {
  if (client == 0 || other.client == 0 || client == other.client) return true;
  // Two unknown processes are both -1, and without the test for 0 or more they would pass for the
  // same one.
  return processId >= 0 && processId == other.processId;
}

XApplication ApplicationOf(Display* display, XID resource) {
  XApplication application;
  int event = 0;
  int error = 0;
  if (!XResQueryExtension(display, &event, &error)) return application;
  XResClientIdSpec spec{resource, XRES_CLIENT_ID_XID_MASK | XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* ids = nullptr;
  if (XResQueryClientIds(display, 1, &spec, &count, &ids) != Success) return application;
  for (long i = 0; i < count; ++i) {
    switch (XResGetClientIdType(&ids[i])) {
      case XRES_CLIENT_ID_XID:
        application.client = ids[i].spec.client;
        break;
      case XRES_CLIENT_ID_PID:
        application.processId = XResGetClientPid(&ids[i]);
        break;
      default:
        break;
    }
  }
  XResClientIdsDestroy(count, ids);
  return application;
}

}  // namespace cardwedge
