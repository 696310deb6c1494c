#include "motif_hints.h"

#include <algorithm>

namespace cardwedge {

void AllowMinimising(Display* display, Window window) {
  enum Field { kFlags, kFunctions, kDecorations, kInputMode, kStatus, kFields };
  constexpr long kFunctionsGiven = 1L << 0;    // MWM_HINTS_FUNCTIONS
  constexpr long kDecorationsGiven = 1L << 1;  // MWM_HINTS_DECORATIONS
  constexpr long kAllBut = 1L << 0;    // MWM_FUNC_ALL (and _DECOR_ALL): the ones named are denied
  constexpr long kMinimise = 1L << 3;  // MWM_FUNC_MINIMIZE
  // A window manager that is given no decorations draws a button for each function allowed.
  constexpr long kBorderAndTitle = (1L << 1) | (1L << 3);  // MWM_DECOR_BORDER, MWM_DECOR_TITLE

  const Atom motifHints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, motifHints, 0, kFields, False, motifHints, &type, &format,
                         &count, &after, &data) != Success) {
    return;
  }
  long hints[kFields] = {};
  const bool given = data != nullptr && format == 32 && count == kFields;
  if (given) std::copy_n(reinterpret_cast<const long*>(data), kFields, hints);
  if (data != nullptr) XFree(data);
  if (!given || !(hints[kFlags] & kFunctionsGiven)) return;  // every function is allowed

  long& functions = hints[kFunctions];
  const long allowing = (functions & kAllBut) ? functions & ~kMinimise : functions | kMinimise;
  if (allowing == functions) return;
  functions = allowing;
  if (!(hints[kFlags] & kDecorationsGiven)) {
    hints[kFlags] |= kDecorationsGiven;
    hints[kDecorations] = kBorderAndTitle;
  }
  XChangeProperty(display, window, motifHints, motifHints, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(hints), kFields);
}

}  // namespace cardwedge
