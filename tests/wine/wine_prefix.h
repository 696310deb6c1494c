#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"
#include "windows_architecture.h"

namespace cardwedge::testing {

using namespace std::chrono_literals;

// A Windows program running under Wine beside the test, its standard output and error caught in
// files; stopped (SIGTERM, then SIGKILL) when the object goes.
class WineProcess {
 public:
  WineProcess(pid_t pid, std::unique_ptr<TempDir> captures);
  ~WineProcess();
  WineProcess(const WineProcess&) = delete;
  WineProcess& operator=(const WineProcess&) = delete;

  bool Running();
  // Its exit code and output once it has ended; a program still running at the bound is killed
  // and reported with exit code -1 and a note on its standard error.
  ProgramResult Wait(std::chrono::milliseconds bound);
  // What it has written to its standard output so far.
  std::string Output() const { return Captured("out"); }
  // Ends it at once; its output so far stays readable through Wait.
  void Stop();

 private:
  std::string Captured(const char* name) const;

  pid_t pid_;
  int status_ = 0;
  std::unique_ptr<TempDir> captures_;
};

// A Wine prefix for tests of one architecture's Windows programs, started by that architecture's
// Wine loader, with its own wineserver for the life of the object. The prefix is made once
// (wineboot -i) and kept for later runs; every WinePrefix boots it afresh and then removes every
// COM port mapping, the ones Wine makes for /dev/ttyS* included, so that only the ports a test maps
// answer. The environment passes through to the programs (DISPLAY for a program with windows, say),
// with WINEPREFIX set and Wine's own messages and its offers to install Mono and Gecko turned off.
// A 32-bit architecture's prefix is a 32-bit Windows (WINEARCH win32).
//
// Tests that use one must not run at the same time as others on the same prefix: give them the
// CTest property RESOURCE_LOCK wineprefix-<architecture>.
class WinePrefix {
 public:
  explicit WinePrefix(const WindowsArchitecture& architecture = TestedArchitecture());
  ~WinePrefix();
  WinePrefix(const WinePrefix&) = delete;
  WinePrefix& operator=(const WinePrefix&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  // dosdevices/comN (lower case, as Wine looks for it): where COMn of the Windows programs goes.
  std::filesystem::path PortLink(int port) const;
  void MapPort(int port, const std::filesystem::path& device);
  void UnmapAllPorts();

  // A copy of `program` in a fresh folder of its own, so that what it writes beside itself
  // (sserver.ini) starts from nothing; the folder goes with this object.
  std::filesystem::path Install(const std::filesystem::path& program);

  // Runs a Windows program in its own folder to its end, killed at the bound.
  ProgramResult Run(const std::filesystem::path& program, const std::vector<std::string>& args,
                    std::chrono::milliseconds bound = 60s);
  // Starts a Windows program in its own folder and leaves it running.
  std::unique_ptr<WineProcess> Start(const std::filesystem::path& program,
                                     const std::vector<std::string>& args);
  // Starts it as a shortcut set to run minimised does, and leaves it running.
  std::unique_ptr<WineProcess> StartMinimised(const std::filesystem::path& program);

  // Programs started from now on find no DLL of this name ("windowscodecs"), as on a Windows
  // without it.
  void DisableDll(const std::string& name) { disabledDlls_ += "," + name; }

 private:
  std::unique_ptr<WineProcess> Launch(const std::vector<std::string>& argv,
                                      const std::filesystem::path& workingFolder);
  std::vector<std::string> Environment() const;
  // Ends this prefix's server and waits until it has gone.
  void EndServer();
  // A fresh persistent server, then the prefix booted (made first where it is not yet).
  ProgramResult StartServerAndBoot(bool made);
  // Runs a Wine tool (the loader or wineserver) to its end, failing the test at the bound.
  ProgramResult RunTool(const std::string& tool, const std::vector<std::string>& args,
                        std::chrono::milliseconds bound);

  WindowsArchitecture architecture_;
  std::filesystem::path path_;
  std::vector<std::unique_ptr<TempDir>> programFolders_;
  // No offers to install Mono or Gecko, which would wait for a click.
  std::string disabledDlls_ = "mscoree,mshtml";
};

}  // namespace cardwedge::testing
