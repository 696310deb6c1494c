#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"

namespace cardwedge::testing {

// Where the command-line tool runs for the table of port layouts: cardwedge-cli natively, or
// cardwedge-cli.exe under Wine. COM1 to COM10 lead nowhere unless a case maps them.
class CliRunner {
 public:
  virtual ~CliRunner() = default;
  // Where COMn is mapped (a link the simulated reader lays itself at, or that MapPort makes).
  virtual std::filesystem::path PortLink(int port) const = 0;
  virtual void MapPort(int port, const std::filesystem::path& device) = 0;
  // Every port of COM1 to COM10 leads nowhere again.
  virtual void UnmapAllPorts() = 0;
  virtual ProgramResult Run(const std::vector<std::string>& args) = 0;
  // How the tool names a port whose device it could not use: "COM4 (/…/dosdevices/com4)",
  // "COM4 (\\.\COM4)".
  virtual std::string DeviceName(int port) const = 0;
};

// The read and detect cases that the ports behind COM1 to COM10 decide, alike on every platform:
// cards whole and byte for byte (high bytes, line breaks, early replies on a paced line), nothing
// delivered (no card, a sector refused), errors (no such port, no number, a device that vanishes),
// and the search that skips silent and cardless ports. Each case starts from unmapped ports.
void RunCliPortLayouts(CliRunner& runner);

}  // namespace cardwedge::testing
