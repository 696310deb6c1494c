// cardwedge: the card reader as a keyboard, on Qt.
#include <QApplication>
#include <QMessageBox>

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
    desktop = MakeNativeDesktop({[] {
      std::vector<ApplicationWindows::NativeId> windows;
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
          windows.push_back(static_cast<ApplicationWindows::NativeId>(window->winId()));
      }
      return windows;
    }});
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, QString::fromUtf8(texts::kApplicationTitle), error.what());
    return 1;
  }

  MainWindowQt window({*serial, clock, *desktop, programDirectory});
  window.show();
  return QApplication::exec();
}
