#pragma once

#include <QTimer>
#include <QWidget>

#include "main_window.h"
#include "ui_main_window.h"

namespace cardwedge {

// The main window on Qt Widgets: the controls from resources/main_window.ui, the 500 ms timer,
// and the handlers of MainWindow wired to them.
class QtMainWindow final : public QWidget, public MainWindowControls {
  Q_OBJECT

 public:
  explicit QtMainWindow(MainWindowLinks links, QWidget* parent = nullptr);

  MainWindow& Logic() { return logic_; }
  Ui::Form1& Controls() { return ui_; }
  QTimer& Timer1() { return timer1_; }

  void SetTimer1Enabled(bool enabled) override;
  std::string Button3Caption() const override;
  void SetButton3Caption(const std::string& caption) override;
  void SetButton1Enabled(bool enabled) override;
  void SetLabel1Caption(const std::string& caption) override;
  std::string ComboBox1Text() const override;
  void SetComboBox1Text(const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  void ShowErrorBox(const std::string& text) override;
  void ShowHelpWindow() override;
  void MinimiseApplication() override;
  void CloseMainWindow() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Ui::Form1 ui_;
  QTimer timer1_;
  MainWindow logic_;
  bool shown_ = false;
};

// The application title, fonts and icon every window of the program shares.
void SetUpApplication();

}  // namespace cardwedge
