#pragma once

#include <optional>

#include "reader_operations.h"

namespace cardwedge {

inline constexpr int kFirstDetectedPort = 1;
inline constexpr int kLastDetectedPort = 10;

// Searches COM1 to COM10 in order for a reader with a card: a port that opens gets up to two
// card serial probes, a port whose probe raises is passed over. Gives the lowest port that
// answered, or nothing.
std::optional<int> DetectReaderPort(ReaderLink reader);

}  // namespace cardwedge
