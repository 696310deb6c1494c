#pragma once

#include "texts.h"

// What the end-to-end tests of both programs, the Linux one and the Windows one under Wine, look
// for on the screen: the windows by their titles, and where the main window's buttons lie in its
// client area (the layout both shells share).
namespace cardwedge::testing {

inline constexpr const char* kProgramWindow = texts::kMainWindowCaption;
inline constexpr char kHelpWindow[] = "Velmora刷卡控制系统V2.0";
inline constexpr const char* kMessageBox = texts::kApplicationTitle;

struct ControlPlace {
  int x, y, width, height;
  int CentreX() const { return x + width / 2; }
  int CentreY() const { return y + height / 2; }
};
inline constexpr ControlPlace kDetectButton{13, 11, 115, 25};
inline constexpr ControlPlace kSetPortButton{135, 12, 64, 25};
inline constexpr ControlPlace kStartStopButton{13, 42, 115, 24};
inline constexpr ControlPlace kHelpButton{136, 42, 107, 24};
inline constexpr ControlPlace kHideButton{135, 77, 52, 24};

}  // namespace cardwedge::testing
