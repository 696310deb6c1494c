/*
 * Turns a port number into text without checking its range.
 */
#include "serial_control.h"

namespace cardwedge {

std::string PortName(int port) {
  return "COM" + std::to_string(port);
}

}  // namespace cardwedge
