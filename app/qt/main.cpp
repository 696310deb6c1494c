// cardwedge: the card reader as a keyboard, on Qt and X11.
#include <QApplication>
#include <QMessageBox>

#include "desktop_x11.h"
#include "main_window_qt.h"
#include "program_directory.h"
#include "serial_port_posix.h"
#include "texts.h"

int main(int argc, char** argv) {
  using namespace cardwedge;
  DesktopX11::InitialiseThreads();
  QApplication application(argc, argv);
  SetUpApplication();

  const std::filesystem::path programDirectory = ProgramDirectory();
  PosixSerialControl serial(programDirectory);
  SystemClock clock;
  std::unique_ptr<DesktopX11> desktop;
  try {
    desktop = std::make_unique<DesktopX11>([] {
      std::vector<DesktopX11::WindowId> windows;
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
          windows.push_back(static_cast<DesktopX11::WindowId>(window->winId()));
      }
      return windows;
    });
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, QString::fromUtf8(texts::kApplicationTitle), error.what());
    return 1;
  }

  QtMainWindow window({serial, clock, *desktop, programDirectory});
  window.show();
  return QApplication::exec();
}
