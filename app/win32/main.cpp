// cardwedge: the card reader as a keyboard, the native Windows program.
// <windows.h> comes first, the others build on it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
// clang-format on

#include <exception>
#include <iostream>

#include "application_window_win32.h"
#include "bounded_log_file.h"
#include "main_window_win32.h"
#include "native_desktop.h"
#include "native_serial_control.h"
#include "program_directory.h"
#include "running_instance_win32.h"
#include "splitter_win32.h"
#include "texts.h"
#include "wide_text.h"

namespace {

// The diagnostics' file beside the program, where sserver.ini is: a program started from a
// shortcut has no console, and an operator or administrator looks there first.
constexpr char kLogFileName[] = "cardwedge.log";
constexpr std::uintmax_t kLogFileLimit = 1024 * 1024;

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  using namespace cardwedge;
  const RunningInstanceWin32 runningInstance;
  if (!runningInstance.Claimed()) return runningInstance.AskRunningProgramForward() ? 0 : 1;

  // The imaging component that decodes the logo is a COM service of this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  RegisterSplitterClass(instance);

  int exitCode = 0;
  try {
    const std::filesystem::path programDirectory = ProgramDirectory();
    BoundedLogFile log(programDirectory / kLogFileName, kLogFileLimit, &std::cerr);
    std::ostream& diagnostics = log.Stream();
    SystemClock clock;
    std::unique_ptr<SerialControl> serial =
        MakeNativeSerialControl(programDirectory, clock, &diagnostics);
    std::unique_ptr<Desktop> desktop = MakeNativeDesktop({}, &diagnostics);
    ApplicationWindowWin32 application(instance);
    MainWindowWin32 window(instance, application,
                           {*serial, clock, *desktop, programDirectory, &diagnostics});
    window.Show(showCommand);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      // Tab and the arrow keys move between the main window's controls.
      if (window.Window() && IsDialogMessageW(window.Window(), &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    exitCode = static_cast<int>(message.wParam);
  } catch (const std::exception& error) {
    MessageBoxW(nullptr, Widen(error.what()).c_str(), Widen(texts::kApplicationTitle).c_str(),
                MB_OK | MB_ICONERROR);
    exitCode = 1;
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return exitCode;
}
