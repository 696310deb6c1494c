// cardwedge: the card reader as a keyboard, on Qt.
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <iostream>

#include "main_window_qt.h"
#include "native_desktop.h"
#include "native_serial_control.h"
#include "program_directory.h"
#include "texts.h"

int main(int argc, char** argv) {
  using namespace cardwedge;
  PrepareNativeDesktop();
  QApplication application(argc, argv);
  SetUpApplication();

  const std::filesystem::path programDirectory = ProgramDirectory();
  std::unique_ptr<SerialControl> serial = MakeNativeSerialControl(programDirectory);
  SystemClock clock;
  std::unique_ptr<Desktop> desktop;
  try {
    ApplicationWindows windows;
    windows.visible = [] {
      std::vector<ApplicationWindows::NativeId> ids;
      for (QWidget* window : QApplication::topLevelWidgets()) {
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
    windows.focused = [] {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      return QGuiApplication::focusWindow() != nullptr;
    };
    desktop = MakeNativeDesktop(std::move(windows));
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, QString::fromUtf8(texts::kApplicationTitle), error.what());
    return 1;
  }

  MainWindowQt window({*serial, clock, *desktop, programDirectory, &std::cerr});
  window.show();
  return QApplication::exec();
}
