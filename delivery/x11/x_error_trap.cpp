#include "x_error_trap.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace cardwedge {
namespace {

// Xlib has one error handler for the whole process; it is installed once and hands each error to
// the trap of its display, if one is open.
std::mutex trapsMutex;
std::vector<XErrorTrap*> openTraps;
XErrorHandler handlerBefore = nullptr;
std::once_flag handlerInstalled;

}  // namespace

int TrapXError(Display* display, XErrorEvent* error) {
  {
    std::lock_guard lock(trapsMutex);
    for (XErrorTrap* trap : openTraps) {
      if (trap->display_ == display) {
        trap->caught_ = true;
        return 0;
      }
    }
  }
  return handlerBefore != nullptr ? handlerBefore(display, error) : 0;
}

XErrorTrap::XErrorTrap(Display* display) : display_(display) {
  std::call_once(handlerInstalled, [] { handlerBefore = XSetErrorHandler(TrapXError); });
  // Errors of earlier requests are not ours to catch.
  XSync(display_, False);
  std::lock_guard lock(trapsMutex);
  openTraps.push_back(this);
}

XErrorTrap::~XErrorTrap() {
  XSync(display_, False);
  std::lock_guard lock(trapsMutex);
  openTraps.erase(std::find(openTraps.begin(), openTraps.end(), this));
}

bool XErrorTrap::Caught() {
  XSync(display_, False);
  std::lock_guard lock(trapsMutex);
  return caught_;
}

}  // namespace cardwedge
