// cardwedge-cli: the reader link from the command line, for diagnosis and scripting on machines
// without a desktop. Ports map to devices as in the program: on Windows COMn is the system's port,
// elsewhere the device dosdevices/comN beside this file points to.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "command_line.h"
#include "native_serial_control.h"
#include "port_detection.h"
#include "port_setting.h"
#include "program_directory.h"
#include "swipe_cycle.h"

namespace {

using namespace cardwedge;

constexpr int kExitDelivered = 0;
constexpr int kExitNothing = 1;
constexpr int kExitError = 2;

constexpr char kCommands[] = R"(usage:
  cardwedge-cli read --port TEXT [--early-replies]
                                    run one swipe cycle on that port and print the card text;
                                    --early-replies ends each reply wait once the whole reply
                                    is in, for readers that allow it (see the manual page)
  cardwedge-cli detect [--verbose]  search COM1 to COM10 for a reader with a card; --verbose
                                    tells each port's outcome on standard error
  cardwedge-cli ports               tell what COM1 to COM10 mean here: which device, and
                                    where that meaning comes from
  cardwedge-cli port                print the stored port text ("3" when none is stored)
  cardwedge-cli port [--] TEXT      store TEXT as the port, as the set-port button does
                                    (a TEXT starting with "-" after "--")
  cardwedge-cli --help | --version  this text, or the version; also after a command

)";
#ifdef _WIN32
constexpr char kPorts[] = "COMn is the system's serial port \\\\.\\COMn.\n";
#else
constexpr char kPorts[] =
    "COMn is the device that dosdevices/comN beside this program points to, else the USB\n"
    "serial port numbered usbports/comN (numbers from COM3 on, kept), else /dev/ttyS<n-1>.\n";
#endif
constexpr char kExitCodes[] =
    R"(Exit codes: read: 0 card text printed (an error after it, of the reader's signal or
            cycle end, is a warning on standard error), 1 nothing delivered, 2 error;
            detect: 0 port printed, 1 no reader found; port: 0 done, 2 file not writable.
The port is stored in sserver.ini beside this program.
)";

void PrintUsage(std::ostream& out) {
  out << kCommands << kPorts << kExitCodes;
}

// Delivery to standard output: the card text as raw bytes and one newline, written the moment it
// would go to the clipboard, so an error later in the cycle does not lose it.
class StandardOutputDesktop final : public Desktop {
 public:
  void SetClipboardText(std::string_view cardText) override {
    std::fwrite(cardText.data(), 1, cardText.size(), stdout);
    std::fputc('\n', stdout);
    if (std::fflush(stdout) != 0) throw DesktopError("standard output cannot be written");
    delivered_ = true;
  }
  void MinimiseApplication() override {}
  void WaitForOtherApplicationInFront() override {}
  void SendKeyEvent(KeyEvent) override {}
  void WaitForPasteTaken() override {}

  bool Delivered() const { return delivered_; }

 private:
  bool delivered_ = false;
};

int Read(std::string_view portText, ReplyWait replyWait) {
  SystemClock clock;
  std::unique_ptr<SerialControl> serial =
      MakeNativeSerialControl(ProgramDirectory(), clock, &std::cerr);
  StandardOutputDesktop desktop;
  try {
    RunSwipeCycle(
        {{*serial, clock, replyWait}, [portText] { return std::string(portText); }, desktop});
  } catch (const std::exception& error) {
    // Only the signal and the cycle end come after the card text: their failing does not take
    // back a text already printed, which a script trusting the exit code would otherwise drop.
    if (!desktop.Delivered()) throw;
    std::cerr << "cardwedge-cli: warning: card delivered, then " << error.what() << '\n';
  }
  return desktop.Delivered() ? kExitDelivered : kExitNothing;
}

// One line per probed port, each naming the port and its device; a failure's message does that
// itself.
void TellProbe(const PortProbe& probe) {
  const std::string port =
      PortName(probe.port) + " (" + NativePortDevice(probe.port, ProgramDirectory()) + "): ";
  switch (probe.outcome) {
    case PortProbe::Outcome::kCardAnswered:
      std::cerr << port << "reader found, card serial " << probe.detail << '\n';
      break;
    case PortProbe::Outcome::kNoAnswer:
      std::cerr << port << "no card serial came back (no reader, or no card)\n";
      break;
    case PortProbe::Outcome::kFailed:
      std::cerr << probe.detail << '\n';
      break;
  }
}

int Detect(bool verbose) {
  SystemClock clock;
  std::unique_ptr<SerialControl> serial =
      MakeNativeSerialControl(ProgramDirectory(), clock, &std::cerr);
  if (std::optional<int> port =
          DetectReaderPort({*serial, clock}, verbose ? TellProbe : PortProbeObserver())) {
    std::cout << *port << '\n';
    return kExitDelivered;
  }
  std::cerr << "cardwedge-cli: no reader with a card answered on COM1 to COM10"
            << (verbose ? "\n" : " (detect --verbose tells why, port by port)\n");
  return kExitNothing;
}

int Usage(const std::string& problem) {
  std::cerr << "cardwedge-cli: " << problem << "\n\n";
  PrintUsage(std::cerr);
  return kExitError;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The card text leaves as raw bytes: a text-mode stream would turn a 0x0A byte of a card into
  // 0x0D 0x0A. Messages end in "\n" as on every other platform.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  try {
    const cli::CommandLine line = cli::ParseCommandLine({argv + 1, argv + argc});
    switch (line.action) {
      case cli::CommandLine::Action::kRead:
        return Read(line.text, line.replyWait);
      case cli::CommandLine::Action::kDetect:
        return Detect(line.verbose);
      case cli::CommandLine::Action::kListPorts:
        ListNativePorts(std::cout, ProgramDirectory());
        return 0;
      case cli::CommandLine::Action::kShowPort:
        std::cout << ReadPortSetting(SettingFilePath(ProgramDirectory())) << '\n';
        return 0;
      case cli::CommandLine::Action::kStorePort:
        SavePortSetting(SettingFilePath(ProgramDirectory()), line.text);
        return 0;
      case cli::CommandLine::Action::kHelp:
        PrintUsage(std::cout);
        return 0;
      case cli::CommandLine::Action::kVersion:
        std::cout << "cardwedge-cli " << CARDWEDGE_VERSION << '\n';
        return 0;
    }
    return kExitError;
  } catch (const cli::UsageError& error) {
    return Usage(error.what());
  } catch (const std::exception& error) {
    std::cerr << "cardwedge-cli: " << error.what() << '\n';
    return kExitError;
  }
}
