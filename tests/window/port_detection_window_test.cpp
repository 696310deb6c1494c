// The detect button of the real window, on the real serial backend, against simulated readers on
// pseudo-terminals mapped as COM ports.
#include <gtest/gtest.h>

#include <fstream>

#include "main_window_qt.h"
#include "message_box_watcher.h"
#include "recording_desktop.h"
#include "simulated_port.h"
#include "texts.h"

namespace cardwedge {
namespace {

using testing::MessageBoxWatcher;
using testing::RecordingDesktop;
using testing::SampleCard;
using testing::TempDir;

class PortDetectionWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Auto-swipe mode off, so that the detect button can be clicked; every port of COM1 to
    // COM10 mapped to nothing unless a test maps it.
    std::ofstream(dir.Path() / "sserver.ini", std::ios::binary) << "[server]\r\nport=COM1\r\n";
    for (int port = 1; port <= 10; ++port) Unplug(port);
  }
  std::filesystem::path Link(int port) const {
    return dir.Path() / "dosdevices" / ("com" + std::to_string(port));
  }
  void Unplug(int port) {
    std::filesystem::create_directories(Link(port).parent_path());
    std::filesystem::remove(Link(port));
    std::filesystem::create_symlink(dir.Path() / "unplugged", Link(port));
  }
  sim::SimulatedReader& ReaderOn(int port) {
    std::filesystem::remove(Link(port));
    return *readers.emplace_back(std::make_unique<sim::SimulatedReader>(Link(port)));
  }
  // Clicks the detect button; gives the boxes shown and what the port box held meanwhile.
  std::vector<std::pair<QString, QString>> Detect() {
    MessageBoxWatcher boxes;
    std::vector<QString> portBoxWhileShown;
    boxes.whileShown = [&] {
      portBoxWhileShown.push_back(window->Controls().portBox->currentText());
    };
    window->Controls().detectButton->click();
    std::vector<std::pair<QString, QString>> result;
    for (std::size_t i = 0; i < boxes.shown.size(); ++i) {
      EXPECT_EQ(boxes.shown[i].caption, QString::fromUtf8(texts::kApplicationTitle));
      EXPECT_EQ(boxes.shown[i].icon, QMessageBox::NoIcon);
      result.emplace_back(boxes.shown[i].text, portBoxWhileShown[i]);
    }
    return result;
  }
  void ShowWindow() {
    window.emplace(MainWindowLinks{serial, clock, desktop, dir.Path()});
    window->show();
    ASSERT_TRUE(window->Controls().detectButton->isEnabled());
  }

  TempDir dir;
  std::vector<std::unique_ptr<sim::SimulatedReader>> readers;
  SystemClock clock;
  SerialControlPosix serial{dir.Path(), clock};
  RecordingDesktop desktop;
  std::optional<MainWindowQt> window;
};

TEST_F(PortDetectionWindowTest, LowerReaderWins_MessageFirstThenPortBox) {
  testing::SilentTerminal silent;  // opens, never answers
  std::filesystem::remove(Link(2));
  std::filesystem::create_symlink(silent.DevicePath(), Link(2));
  ReaderOn(3);  // a reader without a card
  ReaderOn(5).Lay(SampleCard("goods-receipt.card"));
  ReaderOn(7).Lay(SampleCard("chinese.card"));
  ShowWindow();

  const auto boxes = Detect();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, QString::fromUtf8("测试成功,卡端口号：com5"));
  EXPECT_EQ(boxes[0].second, "COM1");  // the port box changes only after the box is closed
  EXPECT_EQ(window->Controls().portBox->currentText(), "5");
  EXPECT_EQ(readers[0]->Frames().size(), 2u);  // COM3: two probes
  EXPECT_EQ(readers[1]->Frames().size(), 1u);  // COM5 answered the first
  EXPECT_TRUE(readers[2]->Frames().empty());   // COM7 never asked
  std::ifstream stored(dir.Path() / "sserver.ini", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), "[server]\r\nport=COM1\r\n")
      << "detection saves nothing";
}

TEST_F(PortDetectionWindowTest, NoCardOrReaderAboveCom10_FailureMessagePortBoxUnchanged) {
  ReaderOn(6);  // no card
  std::filesystem::create_directories(Link(12).parent_path());
  sim::SimulatedReader com12(Link(12));
  com12.Lay(SampleCard("goods-receipt.card"));
  ShowWindow();
  const auto boxes = Detect();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, QString::fromUtf8("检测失败！"));
  EXPECT_EQ(window->Controls().portBox->currentText(), "COM1");
  EXPECT_EQ(readers[0]->Frames().size(), 2u);
  EXPECT_TRUE(com12.Frames().empty());
}

}  // namespace
}  // namespace cardwedge
