/*
 * Drives auto-swipe mode through the controls interface. The first show loads the settings and
 * enters the mode; each timer tick then runs one swipe cycle, and an exception in either leaves
 * the mode and writes a diagnostic line. Detection changes only the port box, while saving writes
 * the box's text to the setting file. The first show has to come before a save, because it loads
 * the stored bytes that the save compares with.
 */
#include "main_window.h"

#include <exception>
#include <sstream>

#include "diagnostic_line.h"
#include "port_detection.h"
#include "port_number.h"
#include "port_setting.h"
#include "reply_wait_setting.h"
#include "setting_text.h"
#include "swipe_cycle.h"
#include "texts.h"

namespace cardwedge {

MainWindow::MainWindow(MainWindowControls& controls, MainWindowLinks links)
    : controls_(controls), links_(std::move(links)) {}

std::string MainWindow::DefaultErrorBoxText(std::string_view message) {
  std::string text(message);
  // Compares byte values: "failed" gains a full stop, while "failed." and "failed!" stay as they
  // are, since '!' sorts before '.'. The cast keeps UTF-8 bytes above 0x7F from counting as
  // negative, so a text ending in Chinese gains one too.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

void MainWindow::EnterAutoSwipeMode() {
  controls_.SetPollTimerEnabled(true);
  controls_.SetStartStopCaption(texts::kStopAutoSwipe);
  controls_.SetDetectButtonEnabled(false);
  controls_.SetStatusLine(texts::kAutoSwipeStarted);
}

void MainWindow::LeaveAutoSwipeMode() {
  controls_.SetPollTimerEnabled(false);
  controls_.SetStartStopCaption(texts::kStartAutoSwipe);
  controls_.SetDetectButtonEnabled(true);
  controls_.SetStatusLine(texts::kAutoSwipeNotStarted);
}

namespace {

std::string MessageOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& known) {
    return known.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

void MainWindow::ReportModeOff(std::string_view why) {
  if (!links_.diagnostics) return;
  std::ostringstream line;
  line << "auto-swipe mode off, port \"" << controls_.PortBoxText() << "\": " << why;
  WriteDiagnosticLine(*links_.diagnostics, line.str());
}

void MainWindow::OnFirstShow() {
  try {
    const std::filesystem::path settingFile = SettingFilePath(links_.programDirectory);
    portSetting_ = ReadPortSetting(settingFile);
    controls_.SetPortBoxText(SettingTextToUtf8(portSetting_));
    replyWait_ = ReadReplyWaitSetting(settingFile);
    // The box must be filled before this check reads it. An exception here skips entering the
    // mode, but the box keeps the stored text.
    ConvertToInteger(controls_.PortBoxText());  // only checks that it is a number
    EnterAutoSwipeMode();
  } catch (...) {
    LeaveAutoSwipeMode();
    ReportModeOff(MessageOf(std::current_exception()));
  }
}

void MainWindow::OnPollTick() {
  try {
    // The port text goes in as a callable, so the cycle reads the box when it asks, not when the
    // tick began.
    RunSwipeCycle({Reader(), [this] { return controls_.PortBoxText(); }, links_.desktop});
  } catch (...) {
    // Stops the timer, so one failed cycle ends polling until the mode is started again.
    LeaveAutoSwipeMode();
    ReportModeOff(MessageOf(std::current_exception()));
  }
}

void MainWindow::OnDetectClicked() {
  if (std::optional<int> port = DetectReaderPort(Reader())) {
    controls_.ShowMessage(texts::kDetectionSucceeded + std::to_string(*port));
    controls_.SetPortBoxText(std::to_string(*port));
  } else {
    controls_.ShowMessage(texts::kDetectionFailed);
  }
}

void MainWindow::OnSavePortClicked() {
  const std::string shown = controls_.PortBoxText();
  // A value the operator did not change keeps every byte, also one that no conversion gives back
  // (bytes that stand for no character in the code page).
  const std::string value =
      shown == SettingTextToUtf8(portSetting_) ? portSetting_ : Utf8ToSettingText(shown);
  SavePortSetting(SettingFilePath(links_.programDirectory), value);
  // Reached only when the write did not throw; after a failed save the old bytes remain the ones
  // compared with.
  portSetting_ = value;
}

void MainWindow::OnStartStopClicked() {
  if (controls_.StartStopCaption() == texts::kStopAutoSwipe) {
    LeaveAutoSwipeMode();
  } else {
    EnterAutoSwipeMode();
  }
}

void MainWindow::OnExitClicked() {
  controls_.SetPollTimerEnabled(false);
  controls_.CloseMainWindow();
}

void MainWindow::OnHelpClicked() {
  controls_.ShowHelpWindow();
}

void MainWindow::OnHideClicked() {
  controls_.MinimiseApplication();
}

}  // namespace cardwedge
