// cardwedge: the card reader as a keyboard, on Qt.
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <iostream>

#include "main_window_qt.h"
#include "native_desktop.h"
#include "native_serial_control.h"
#include "program_directory.h"
#include "running_instance_qt.h"
#include "texts.h"
#include "toolkit_on_x11.h"

// Starts the program: claims the single running instance, builds the serial control and the
// desktop, then shows the main window and runs the event loop. A later start asks the running
// program forward and returns 0, or 1 when that fails. The window holds references to the serial
// control, clock and desktop, so they are declared before it and destroyed after it.
int main(int argc, char** argv) {
  using namespace cardwedge;
  // Stands before QApplication, which on X11 opens the display; Xlib wants its thread setup ahead
  // of its other calls.
  PrepareXlibForThreads();
  QApplication application(argc, argv);
  SetUpApplication();

  RunningInstanceQt instance;
  if (!instance.Claimed()) {
    if (instance.AskRunningProgramForward()) {
      std::cerr << "cardwedge: already running; its window is brought forward\n";
      return 0;
    }
    std::cerr << "cardwedge: already running, but it does not answer\n";
    return 1;
  }

  const std::filesystem::path programDirectory = ProgramDirectory();
  SystemClock clock;
  std::unique_ptr<SerialControl> serial =
      MakeNativeSerialControl(programDirectory, clock, &std::cerr);
  std::unique_ptr<Desktop> desktop;
  try {
    ApplicationWindows windows;
    windows.visible = [] {
      std::vector<ApplicationWindows::NativeId> ids;
      for (QWidget* window : QApplication::topLevelWidgets()) {
        // Hidden widgets are skipped before winId(), which would create a native window for one
        // that has none.
        if (window->isVisible())
          ids.push_back(static_cast<ApplicationWindows::NativeId>(window->winId()));
      }
      return ids;
    };
    windows.minimise = [] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) window->showMinimized();
      }
    };
    // The focus news arrives as window-system events; the user-interface thread, busy with the
    // cycle, takes them in here (the poll timer's tick does not run again meanwhile).
    windows.focusedAfterPendingEvents = [] {
      // User input stays queued, so no click handler runs in the middle of a cycle.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      return QGuiApplication::focusWindow() != nullptr;
    };
    desktop = MakeNativeDesktop(std::move(windows), &std::cerr);
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, QString::fromUtf8(texts::kApplicationTitle), error.what());
    return 1;
  }

  MainWindowQt window({*serial, clock, *desktop, programDirectory, &std::cerr});
  // Set up only once the window exists, because the callback keeps a reference to it.
  instance.ListenForLaterStarts([&window] {
    window.showNormal();
    window.raise();
    window.activateWindow();
  });
  window.show();
  // Only on the xcb platform is winId() an X11 window id.
  if (QGuiApplication::platformName() == "xcb")
    AllowMinimisingOnX11(static_cast<std::uintptr_t>(window.winId()));
  return QApplication::exec();
}
