#include "main_window.h"

#include "port_detection.h"
#include "port_number.h"
#include "port_setting.h"
#include "swipe_cycle.h"
#include "texts.h"

namespace cardwedge {

MainWindow::MainWindow(MainWindowControls& controls, MainWindowLinks links)
    : controls_(controls), links_(std::move(links)) {}

std::string MainWindow::DefaultErrorBoxText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

void MainWindow::EnterAutoSwipeMode() {
  controls_.SetTimer1Enabled(true);
  controls_.SetButton3Caption(texts::kStopAutoSwipe);
  controls_.SetButton1Enabled(false);
  controls_.SetLabel1Caption(texts::kAutoSwipeStarted);
}

void MainWindow::LeaveAutoSwipeMode() {
  controls_.SetTimer1Enabled(false);
  controls_.SetButton3Caption(texts::kStartAutoSwipe);
  controls_.SetButton1Enabled(true);
  controls_.SetLabel1Caption(texts::kAutoSwipeNotStarted);
}

void MainWindow::FormShow() {
  try {
    controls_.SetComboBox1Text(ReadPortSetting(SettingFilePath(links_.programDirectory)));
    ConvertToInteger(controls_.ComboBox1Text());  // only checks that it is a number
    EnterAutoSwipeMode();
  } catch (...) {
    LeaveAutoSwipeMode();
  }
}

void MainWindow::Timer1Timer() {
  try {
    RunSwipeCycle({{links_.serial, links_.clock},
                   [this] { return controls_.ComboBox1Text(); },
                   links_.desktop});
  } catch (...) {
    LeaveAutoSwipeMode();
  }
}

void MainWindow::Button1Click() {
  if (std::optional<int> port = DetectReaderPort({links_.serial, links_.clock})) {
    controls_.ShowMessage(texts::kDetectionSucceeded + std::to_string(*port));
    controls_.SetComboBox1Text(std::to_string(*port));
  } else {
    controls_.ShowMessage(texts::kDetectionFailed);
  }
}

void MainWindow::Button2Click() {
  SavePortSetting(SettingFilePath(links_.programDirectory), controls_.ComboBox1Text());
}

void MainWindow::Button3Click() {
  if (controls_.Button3Caption() == texts::kStopAutoSwipe) {
    LeaveAutoSwipeMode();
  } else {
    EnterAutoSwipeMode();
  }
}

void MainWindow::BitBtn1Click() {
  controls_.SetTimer1Enabled(false);
  controls_.CloseMainWindow();
}

void MainWindow::BitBtn2Click() {
  controls_.ShowHelpWindow();
}

void MainWindow::BitBtn3Click() {
  controls_.MinimiseApplication();
}

}  // namespace cardwedge
