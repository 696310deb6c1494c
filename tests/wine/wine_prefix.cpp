#include "wine_prefix.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "spawned_process.h"

namespace cardwedge::testing {
namespace {

constexpr char kReadyMark[] = ".cardwedge-ready";
// Wine makes a new prefix in 7 to 20 s; a slow, shared machine may take several times that.
constexpr auto kMakePrefixBound = 300s;
constexpr auto kBootBound = 120s;
constexpr auto kServerBound = 30s;
constexpr auto kStopBound = 2s;

// Files rather than pipes: wineserver leaves a daemon behind that would hold a pipe open.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::filesystem::path& workingFolder, const std::filesystem::path& captures) {
  SpawnOptions options;
  options.outputFile = captures / "out";
  options.errorFile = captures / "err";
  options.workingFolder = workingFolder;
  options.environment = environment;
  return SpawnProcess(argv, options);
}

bool IsPortName(const std::string& name) {
  if (name.size() < 4 || name.compare(0, 3, "com") != 0) return false;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

}  // namespace

WineProcess::WineProcess(pid_t pid, std::unique_ptr<TempDir> captures)
    : pid_(pid), captures_(std::move(captures)) {}

WineProcess::~WineProcess() {
  Stop();
}

bool WineProcess::Running() {
  if (pid_ < 0) return false;
  const std::optional<int> status = ReapIfEnded(pid_);
  if (!status) return true;
  status_ = *status;
  pid_ = -1;
  return false;
}

std::string WineProcess::Captured(const char* name) const {
  std::ifstream file(captures_->Path() / name, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

ProgramResult WineProcess::Wait(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (Running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  const bool killed = Running();
  if (killed) {
    EndProcess(pid_, 0ms);
    pid_ = -1;
  }
  ProgramResult result;
  result.exitCode = !killed && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  result.out = Captured("out");
  result.err = Captured("err");
  if (killed) {
    result.err += "[killed: still running after " + std::to_string(bound.count()) + " ms]\n";
  }
  return result;
}

void WineProcess::Stop() {
  if (!Running()) return;
  status_ = EndProcess(pid_, kStopBound);
  pid_ = -1;
}

WinePrefix::WinePrefix(const WindowsArchitecture& architecture)
    : architecture_(architecture), path_(architecture.prefix) {
  std::filesystem::create_directories(path_);
  const bool made = std::filesystem::exists(path_ / kReadyMark);
  ProgramResult boot = StartServerAndBoot(made);
  if (boot.exitCode != 0) {
    // Seen once on a loaded machine: a boot that failed at once, with nothing on its standard
    // error, right after the previous test's server had been told to end. Once more from a clean
    // start, and both results reported if that fails too.
    std::cerr << "wineboot failed (exit code " << boot.exitCode << "), starting afresh once\n";
    const ProgramResult again = StartServerAndBoot(made);
    if (again.exitCode != 0) {
      throw std::runtime_error("wineboot failed twice in " + path_.string() + " (exit codes " +
                               std::to_string(boot.exitCode) + ", " +
                               std::to_string(again.exitCode) + "): " + boot.err + again.err);
    }
  }
  if (!made) std::ofstream(path_ / kReadyMark) << "made by the wine tests\n";
  UnmapAllPorts();
}

void WinePrefix::EndServer() {
  RunTool(CARDWEDGE_WINESERVER, {"-k"}, kServerBound);
  // -k only asks the server to end; a server still ending would take the next one's clients.
  RunTool(CARDWEDGE_WINESERVER, {"-w"}, kServerBound);
}

ProgramResult WinePrefix::StartServerAndBoot(bool made) {
  // A server left behind by an interrupted run would keep its old port mappings in mind.
  EndServer();
  // Persistent, so that the prefix boots once here and not again under a test's first program;
  // the boot is what maps COM ports to /dev/ttyS*, and it would do that behind the test's back.
  const ProgramResult server = RunTool(CARDWEDGE_WINESERVER, {"-p"}, kServerBound);
  if (server.exitCode != 0) throw std::runtime_error("wineserver -p failed: " + server.err);
  return made ? RunTool(architecture_.loader.string(), {"wineboot"}, kBootBound)
              : RunTool(architecture_.loader.string(), {"wineboot", "-i"}, kMakePrefixBound);
}

WinePrefix::~WinePrefix() {
  try {
    EndServer();
  } catch (const std::exception&) {
    // Nothing more to do about a server that will not end; the next WinePrefix kills it first.
  }
}

std::filesystem::path WinePrefix::PortLink(int port) const {
  return path_ / "dosdevices" / ("com" + std::to_string(port));
}

void WinePrefix::MapPort(int port, const std::filesystem::path& device) {
  std::filesystem::remove(PortLink(port));
  std::filesystem::create_symlink(device, PortLink(port));
}

void WinePrefix::UnmapAllPorts() {
  for (const auto& entry : std::filesystem::directory_iterator(path_ / "dosdevices")) {
    if (IsPortName(entry.path().filename().string())) std::filesystem::remove(entry.path());
  }
}

std::filesystem::path WinePrefix::Install(const std::filesystem::path& program) {
  if (!std::filesystem::exists(program)) {
    // The build's folder is named for its preset.
    const std::string preset = architecture_.build.filename().string();
    throw std::runtime_error(program.string() +
                             " is missing: build the Windows programs first (cmake --preset " +
                             preset + " && cmake --build --preset " + preset + ")");
  }
  auto& folder = programFolders_.emplace_back(std::make_unique<TempDir>());
  const std::filesystem::path copy = folder->Path() / program.filename();
  std::filesystem::copy_file(program, copy);
  return copy;
}

ProgramResult WinePrefix::Run(const std::filesystem::path& program,
                              const std::vector<std::string>& args,
                              std::chrono::milliseconds bound) {
  return Start(program, args)->Wait(bound);
}

std::unique_ptr<WineProcess> WinePrefix::Start(const std::filesystem::path& program,
                                               const std::vector<std::string>& args) {
  std::vector<std::string> argv = {architecture_.loader.string(), program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return Launch(argv, program.parent_path());
}

std::unique_ptr<WineProcess> WinePrefix::StartMinimised(const std::filesystem::path& program) {
  // start.exe asks for the window to show minimised; /wait keeps it running as long as the
  // program, so that the process stands for it.
  return Launch(
      {architecture_.loader.string(), "start", "/wait", "/min", "/unix", program.string()},
      program.parent_path());
}

std::unique_ptr<WineProcess> WinePrefix::Launch(const std::vector<std::string>& argv,
                                                const std::filesystem::path& workingFolder) {
  auto captures = std::make_unique<TempDir>();
  const pid_t pid = Spawn(argv, Environment(), workingFolder, captures->Path());
  return std::make_unique<WineProcess>(pid, std::move(captures));
}

std::vector<std::string> WinePrefix::Environment() const {
  std::vector<std::string> environment;
  bool debugChosen = false;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view text(*variable);
    if (text.starts_with("WINEPREFIX=") || text.starts_with("WINEARCH=") ||
        text.starts_with("WINEDLLOVERRIDES=")) {
      continue;
    }
    debugChosen = debugChosen || text.starts_with("WINEDEBUG=");
    environment.emplace_back(text);
  }
  environment.push_back("WINEPREFIX=" + path_.string());
  environment.push_back("WINEARCH=" + architecture_.wineArch);
  environment.push_back("WINEDLLOVERRIDES=" + disabledDlls_ + "=");
  // Wine's own messages only when asked for, so that the programs' output is theirs alone.
  if (!debugChosen) environment.push_back("WINEDEBUG=-all");
  return environment;
}

ProgramResult WinePrefix::RunTool(const std::string& tool, const std::vector<std::string>& args,
                                  std::chrono::milliseconds bound) {
  std::vector<std::string> argv = {tool};
  argv.insert(argv.end(), args.begin(), args.end());
  ProgramResult result = Launch(argv, path_)->Wait(bound);
  if (result.exitCode == -1) {
    std::string command;
    for (const std::string& arg : argv) command += " " + arg;
    throw std::runtime_error("did not end within the bound:" + command + "\n" + result.err);
  }
  return result;
}

}  // namespace cardwedge::testing
