#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <string>

#include "desktop.h"
#include "reader_operations.h"

namespace cardwedge {

// Gives the current text of the port box; read afresh before every sector access.
using PortTextSource = std::function<std::string()>;

struct SwipeCycleLinks {
  ReaderLink reader;
  PortTextSource portText;
  Desktop& desktop;
};

// What delivery types once the card text is on the clipboard: Ctrl+V, then, once the paste was
// taken, Enter.
inline constexpr std::array<KeyEvent, 4> kPasteKeys{{
    {kVirtualKeyControl, false},
    {kVirtualKeyV, false},
    {kVirtualKeyV, true},
    {kVirtualKeyControl, true},
}};
inline constexpr std::array<KeyEvent, 2> kEnterKeys{{
    {kVirtualKeyReturn, false},
    {kVirtualKeyReturn, true},
}};

inline constexpr std::uint8_t kPresenceBlock = 0;
inline constexpr int kFirstSector = 2;
inline constexpr int kLastSector = 11;
inline constexpr int kBlocksReadPerSector = 3;  // the fourth block of a sector is never read
inline constexpr int kSignalsAfterDelivery = 1;
inline constexpr int kSignalsAfterLostCard = 2;       // "*err1" after the presence test
inline constexpr int kSignalsAfterRefusedSector = 3;  // "*err2" after the presence test
inline constexpr std::chrono::milliseconds kPauseAfterDelivery{100};

// Request frames of a cycle that delivers a card without a retry: card serial and sector access of
// the presence test; per sector a card serial, a sector access and its block reads; the signal;
// the cycle end. The card is delivered after the last block read, before the signal.
inline constexpr int kFramesOfDeliveredCard =
    2 + (kLastSector - kFirstSector + 1) * (2 + kBlocksReadPerSector) + kSignalsAfterDelivery + 1;
inline constexpr int kFramesBeforeDelivery = kFramesOfDeliveredCard - kSignalsAfterDelivery - 1;

// One swipe cycle: presence test; for sectors 2 to 11 a sector access and three block reads;
// the thirty block texts joined by "," delivered to the foreground application; signal requests
// for the outcome; the cycle end request. Reader failures are answered with signals; errors of
// the port conversion, the serial control or the desktop stop the cycle where they arise and
// reach the caller.
void RunSwipeCycle(const SwipeCycleLinks& links);

}  // namespace cardwedge
