#pragma once

#include <QTimer>
#include <QWidget>

#include "main_window.h"
#include "ui_main_window.h"

namespace cardwedge {

// The main window on Qt Widgets: the controls from resources/main_window.ui, the 500 ms timer,
// and the handlers of MainWindow wired to them.
class MainWindowQt final : public QWidget, public MainWindowControls {
  Q_OBJECT

 public:
  explicit MainWindowQt(MainWindowLinks links, QWidget* parent = nullptr);

  MainWindow& Logic() { return logic_; }
  Ui::MainWindowForm& Controls() { return ui_; }
  QTimer& PollTimer() { return pollTimer_; }

  void SetPollTimerEnabled(bool enabled) override;
  std::string StartStopCaption() const override;
  void SetStartStopCaption(const std::string& caption) override;
  void SetDetectButtonEnabled(bool enabled) override;
  void SetStatusLine(const std::string& caption) override;
  std::string PortBoxText() const override;
  void SetPortBoxText(const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  void ShowErrorBox(const std::string& text) override;
  void ShowHelpWindow() override;
  void MinimiseApplication() override;
  void CloseMainWindow() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Ui::MainWindowForm ui_;
  QTimer pollTimer_;
  bool inPollTick_ = false;
  MainWindow logic_;
  bool shown_ = false;
};

// The application title, fonts and icon every window of the program shares.
void SetUpApplication();

}  // namespace cardwedge
