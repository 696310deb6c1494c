#include "main_window_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <fstream>
#include <regex>
#include <sstream>

#include "message_box_watcher.h"
#include "port_setting.h"
#include "recording_desktop.h"
#include "recording_serial_control.h"
#include "temp_dir.h"
#include "texts.h"
#include "virtual_clock.h"

namespace cardwedge {
namespace {

using testing::Bytes;
using testing::EventLog;
using testing::MessageBoxWatcher;
using testing::RecordingDesktop;
using testing::RecordingSerialControl;
using testing::TempDir;
using testing::VirtualClock;

QString Q(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// The main window in this process on Qt's offscreen platform, on a serial control whose reader
// never answers and a desktop that records.
class MainWindowQtTest : public ::testing::Test {
 protected:
  void Store(const std::string& content) {
    std::ofstream(SettingFilePath(dir.Path()), std::ios::binary) << content;
  }
  void Show() {
    window.emplace(MainWindowLinks{serial, clock, desktop, dir.Path(), &diagnostics});
    window->show();
  }
  Ui::MainWindowForm& ui() { return window->Controls(); }

  // The four properties that make up auto-swipe mode, each checked.
  void ExpectMode(bool on) {
    EXPECT_EQ(window->PollTimer().isActive(), on);
    EXPECT_EQ(window->PollTimer().interval(), 500);
    EXPECT_EQ(ui().startStopButton->text(), Q(on ? texts::kStopAutoSwipe : texts::kStartAutoSwipe));
    EXPECT_EQ(ui().detectButton->isEnabled(), !on);
    EXPECT_EQ(ui().statusLine->text(),
              Q(on ? texts::kAutoSwipeStarted : texts::kAutoSwipeNotStarted));
  }

  TempDir dir;
  EventLog log;
  VirtualClock clock{log};
  RecordingSerialControl serial{log, [](const Bytes&) { return Bytes{}; }};
  RecordingDesktop desktop;
  std::ostringstream diagnostics;
  std::optional<MainWindowQt> window;
};

TEST_F(MainWindowQtTest, DesignState_LayoutCaptionsAndTimerOff) {
  window.emplace(MainWindowLinks{serial, clock, desktop, dir.Path()});
  EXPECT_FALSE(window->PollTimer().isActive());
  EXPECT_EQ(ui().startStopButton->text(), Q(texts::kStartAutoSwipe));
  EXPECT_TRUE(ui().detectButton->isEnabled());
  EXPECT_EQ(ui().statusLine->text(), "Label1");  // the design text, never seen
  EXPECT_EQ(window->windowTitle(), Q(texts::kMainWindowCaption));
  EXPECT_EQ(window->size(), QSize(256, 125));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_FALSE(window->windowFlags() &
               (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint));

  // The places are held to the Windows layout by the layout parity check.
  const std::pair<QAbstractButton*, const char*> captions[] = {
      {ui().detectButton, texts::kDetectPort},
      {ui().savePortButton, texts::kSetPort},
      {ui().startStopButton, texts::kStartAutoSwipe},
      {ui().helpButton, texts::kHelp},
      {ui().hideButton, texts::kHide},
      {ui().exitButton, texts::kExit},
  };
  for (const auto& [button, caption] : captions) {
    EXPECT_EQ(button->text(), Q(caption)) << button->objectName().toStdString();
  }
  EXPECT_EQ(ui().hideButton->toolTip(), Q(texts::kHideHint));
  EXPECT_EQ(ui().exitButton->toolTip(), Q(texts::kExitHint));
  for (QAbstractButton* bitmapButton : {static_cast<QAbstractButton*>(ui().exitButton),
                                        static_cast<QAbstractButton*>(ui().helpButton),
                                        static_cast<QAbstractButton*>(ui().hideButton)}) {
    EXPECT_FALSE(bitmapButton->icon().pixmap(16, 16, QIcon::Normal).isNull());
    EXPECT_FALSE(bitmapButton->icon().pixmap(16, 16, QIcon::Disabled).isNull());
  }
  EXPECT_EQ(ui().logo->pixmap().size(), QSize(157, 52));  // drawn stretched to 122 x 37
  EXPECT_TRUE(ui().logo->hasScaledContents());

  ASSERT_EQ(ui().portBox->count(), 21);
  for (int i = 0; i < 21; ++i) EXPECT_EQ(ui().portBox->itemText(i), QString::number(i + 1));
  EXPECT_TRUE(ui().portBox->isEditable());

  // Tab order: savePortButton, portBox, startStopButton, detectButton, exitButton, helpButton,
  // hideButton.
  const std::vector<QWidget*> order = {ui().savePortButton, ui().portBox,    ui().startStopButton,
                                       ui().detectButton,   ui().exitButton, ui().helpButton,
                                       ui().hideButton};
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    QWidget* next = order[i]->nextInFocusChain();
    while (!(next->focusPolicy() & Qt::TabFocus) || next->focusProxy() != nullptr) {
      next = next->nextInFocusChain();
    }
    EXPECT_EQ(next->objectName(), order[i + 1]->objectName())
        << "after " << order[i]->objectName().toStdString();
  }
}

TEST_F(MainWindowQtTest, FirstShow_SetsPortBoxAndModeFromTheSettingFile) {
  struct StartCase {
    std::optional<std::string> stored;  // content of sserver.ini, if any
    const char* portBox;
    bool modeOn;
  };
  const StartCase cases[] = {
      {std::nullopt, "3", true},
      {"[server]\r\nport=COM3\r\n", "COM3", false},
      {"[server]\r\nport=30\r\n", "30", true},
      {"[server]\r\nport=\r\n", "3", true},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.portBox);
    std::filesystem::remove(SettingFilePath(dir.Path()));
    if (c.stored) Store(*c.stored);
    MessageBoxWatcher boxes;
    Show();
    QApplication::processEvents();
    EXPECT_EQ(ui().portBox->currentText(), Q(c.portBox));
    ExpectMode(c.modeOn);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(std::filesystem::exists(SettingFilePath(dir.Path())), c.stored.has_value());
  }
}

TEST_F(MainWindowQtTest, FirstShow_RunsOnlyAtTheFirstShow) {
  Show();
  ui().startStopButton->click();  // off
  window->hide();
  window->show();
  ExpectMode(false);
}

TEST_F(MainWindowQtTest, StartStopButton_DecidesByItsOwnCaption) {
  Store("[server]\r\nport=COM3\r\n");
  Show();
  ExpectMode(false);
  ui().startStopButton->click();
  ExpectMode(true);  // the port text is not looked at: the first tick finds it
  ui().startStopButton->click();
  ExpectMode(false);

  ui().startStopButton->setText("停止");  // any caption but the stop caption counts as off
  ui().startStopButton->click();
  ExpectMode(true);
}

// The window only shows the status line; why the mode went off is one line on the diagnostics
// stream (standard error in the program).
TEST_F(MainWindowQtTest, Tick_CycleRaising_LeavesTheModeSilentlyAndSaysWhyOnStandardError) {
  Show();
  ExpectMode(true);
  EXPECT_EQ(diagnostics.str(), "");
  MessageBoxWatcher boxes;
  ui().portBox->setEditText("COM3");
  window->Logic().OnPollTick();
  ExpectMode(false);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(serial.frames.empty());

  // A port that cannot be opened: the same.
  ui().startStopButton->click();
  ui().portBox->setEditText("7");
  serial.missingPorts = {7};
  window->Logic().OnPollTick();
  ExpectMode(false);

  const std::regex kLine(
      R"re(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d cardwedge: auto-swipe mode off, port "([^"]*)": (.+))re");
  std::istringstream lines(diagnostics.str());
  std::vector<std::pair<std::string, std::string>> reported;
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, kLine)) << line;
    reported.emplace_back(match[1], match[2]);
  }
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0].first, "COM3");
  EXPECT_EQ(reported[1], (std::pair<std::string, std::string>{"7", "COM7: no such device"}));
}

TEST_F(MainWindowQtTest, Tick_NoCard_ModeStaysOnAndTheTypedPortIsUsed) {
  Show();
  ui().portBox->setEditText(" 12");
  window->Logic().OnPollTick();
  ExpectMode(true);
  EXPECT_EQ(log.front(), "CommPort 12");
  EXPECT_EQ(serial.frames.size(), 5u);
  EXPECT_FALSE(std::filesystem::exists(SettingFilePath(dir.Path())));  // typing saves nothing
}

// The early wait asks the line for the awaited bytes ("WaitForInput 9? 0") and, with none
// coming, sleeps to the end of the fixed time; the fixed wait only sleeps its 50 ms.
TEST_F(MainWindowQtTest, FirstShow_RepliesSetting_DecidesTheWaitOfEveryTickAndDetection) {
  struct WaitCase {
    const char* stored;
    bool early;
  };
  const WaitCase cases[] = {
      {"[server]\r\nport=3\r\n", false},
      {"[server]\r\nport=3\r\n[reader]\r\nreplies=early\r\n", true},
  };
  const auto count = [this](std::string_view start) {
    return std::ranges::count_if(log,
                                 [start](const std::string& e) { return e.starts_with(start); });
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.stored);
    Store(c.stored);
    Show();
    ExpectMode(true);

    log.clear();
    window->Logic().OnPollTick();  // no card: four card serial requests and the cycle end
    EXPECT_EQ(count("WaitForInput "), c.early ? 5 : 0);
    EXPECT_EQ(count("sleep 50"), c.early ? 0 : 5);

    ui().startStopButton->click();
    log.clear();
    MessageBoxWatcher boxes;
    ui().detectButton->click();  // two probes on each of COM1 to COM10
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(count("WaitForInput "), c.early ? 20 : 0);
    EXPECT_EQ(count("sleep 50"), c.early ? 0 : 20);
  }
}

TEST_F(MainWindowQtTest, ExitButton_StopsTheTimerBeforeClosing) {
  Show();
  bool timerRunningAtClose = true;
  struct CloseSpy : QObject {
    std::function<void()> onClose;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Close) onClose();
      return false;
    }
  } spy;
  spy.onClose = [&] { timerRunningAtClose = window->PollTimer().isActive(); };
  window->installEventFilter(&spy);
  ui().exitButton->click();
  EXPECT_FALSE(timerRunningAtClose);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(ui().startStopButton->text(),
            Q(texts::kStopAutoSwipe));  // captions are left as they are
  EXPECT_FALSE(std::filesystem::exists(SettingFilePath(dir.Path())));
  window->removeEventFilter(&spy);
}

TEST_F(MainWindowQtTest, HideButton_MinimisesAndLeavesTheModeAlone) {
  Show();
  ui().hideButton->click();
  EXPECT_TRUE(window->isMinimized());
  ExpectMode(true);
  EXPECT_EQ(desktop.minimised, 0);  // hiding is no delivery
}

TEST_F(MainWindowQtTest, SetPortButton_SavesThePortBoxText) {
  Show();
  ui().portBox->setEditText("5");
  ui().savePortButton->click();
  std::ifstream stored(SettingFilePath(dir.Path()), std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(stored)), {});
  EXPECT_EQ(content, "[server]\r\nport=5\r\n");
  ExpectMode(true);
}

// The setting file's text is in code page 936, as the Windows program of the operators' machines
// wrote it: shown as its characters, saved back byte for byte while unchanged (also bytes that
// stand for no character), and a changed value saved in the code page.
TEST_F(MainWindowQtTest, SetPortButton_FileInCodePage936_ShownAsItsCharactersKeptUnlessChanged) {
  const auto stored = [&] {
    std::ifstream file(SettingFilePath(dir.Path()), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), {});
  };
  const struct {
    const char* name;
    std::string value;  // in the file, code page 936
    const char* shown;  // in the port box
  } cases[] = {
      {"Chinese", "\xC8\xFD\xBA\xC5\xBF\xDA", "三号口"},
      {"a byte that stands for no character",
       "\x81"
       "3",
       "\xEF\xBF\xBD"
       "3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content = "; \xC5\xE4\xD6\xC3\r\n[server]\r\nport=" + c.value + "\r\n";
    Store(content);
    Show();
    EXPECT_EQ(ui().portBox->currentText(), Q(c.shown));
    ui().savePortButton->click();
    EXPECT_EQ(stored(), content);
  }
  ui().portBox->setEditText(Q("四号口"));
  ui().savePortButton->click();
  EXPECT_EQ(stored(), "; \xC5\xE4\xD6\xC3\r\n[server]\r\nport=\xCB\xC4\xBA\xC5\xBF\xDA\r\n");
}

TEST_F(MainWindowQtTest, SetPortButton_UnwritableFile_ShowsTheDefaultErrorBoxAndCarriesOn) {
  window.emplace(MainWindowLinks{serial, clock, desktop, "/proc"});
  window->show();
  ui().portBox->setEditText("5");
  MessageBoxWatcher boxes;
  ui().savePortButton->click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, Q(texts::kApplicationTitle));
  EXPECT_EQ(boxes.shown[0].text, "Unable to write to /proc/sserver.ini.");
  EXPECT_EQ(boxes.shown[0].icon, QMessageBox::Critical);
  EXPECT_EQ(ui().portBox->currentText(), "5");
  ExpectMode(true);
}

TEST(DefaultErrorBoxText, AppendsAFullStopAfterCharactersThatSortAfterIt) {
  EXPECT_EQ(MainWindow::DefaultErrorBoxText("Unable to write to x.ini"),
            "Unable to write to x.ini.");
  EXPECT_EQ(MainWindow::DefaultErrorBoxText("Done."), "Done.");
  EXPECT_EQ(MainWindow::DefaultErrorBoxText("Stop!"), "Stop!");
  EXPECT_EQ(MainWindow::DefaultErrorBoxText("(x)"), "(x)");
  EXPECT_EQ(MainWindow::DefaultErrorBoxText("3/"), "3/.");
  EXPECT_EQ(MainWindow::DefaultErrorBoxText("失败"), "失败.");
  EXPECT_EQ(MainWindow::DefaultErrorBoxText(""), "");
}

}  // namespace
}  // namespace cardwedge
