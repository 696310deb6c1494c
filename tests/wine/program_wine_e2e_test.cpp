// The Windows program cardwedge.exe under Wine on a private X server with openbox: simulated
// readers mapped to COM ports, and a receiving Windows window of the tests' own in front.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "code_page_936.h"
#include "delayed_paste_judge.h"
#include "desktop.h"
#include "file_text.h"
#include "program_windows.h"
#include "simulated_port.h"
#include "texts.h"
#include "wine_prefix.h"
#include "x_session.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;
using testing::AwaitWindow;
using testing::CardTextOf;
using testing::ClickInWindow;
using testing::ClientPlace;
using testing::FileText;
using testing::kDetectButton;
using testing::kHelpButton;
using testing::kHelpWindow;
using testing::kHideButton;
using testing::kMessageBox;
using testing::kProgramWindow;
using testing::kSetPortButton;
using testing::Owner;
using testing::SampleCard;
using testing::TempDir;
using testing::WaitFor;
using testing::WaitForCycleEnd;
using testing::WindowId;
using testing::WindowState;
using testing::WineProcess;
using testing::XSession;

constexpr char kReceiverWindow[] = "Receiver";
// The program's taskbar entry: the window, owned by none, that bears the application title and
// owns the main window. The message boxes bear the title too; the main window owns them.
constexpr const char* kTaskbarEntry = texts::kApplicationTitle;

// Minimised, the program's taskbar entry is iconic, and the main window it owns is hidden with it.
bool ProgramMinimised() {
  return WindowState(kTaskbarEntry, Owner::kNone) == "Iconic" &&
         WindowState(kProgramWindow) != "Normal";
}

// Activates the program's taskbar entry, as a taskbar does on a click.
bool ActivateTaskbarEntry() {
  const std::string entry = WindowId(kTaskbarEntry, Owner::kNone);
  return !entry.empty() && testing::Capture("xdotool windowactivate " + entry).has_value();
}

// Clicks into the window of that name, as an operator would; tried again for a moment where the
// window is not there yet or the pointer cannot be moved onto it (a message box still closing, a
// window the window manager is still framing).
bool Click(const std::string& window, int x, int y) {
  return WaitFor([&] { return ClickInWindow(window, x, y); }, 5s);
}

// Each architecture's screenshots in a folder of their own: e2e-screenshots/i686/wine-*.png.
std::filesystem::path Screenshots() {
  return std::filesystem::path(CARDWEDGE_E2E_SCREENSHOTS) / testing::TestedArchitecture().name;
}

// The Windows system the program runs on, by its locale: Wine takes the ANSI code page and the
// fonts from it. Set before the prefix boots, so that Wine's own processes share it.
class WindowsLocale {
 public:
  explicit WindowsLocale(const std::string& locale) {
    if (const char* previous = std::getenv("LC_ALL")) previous_ = previous;
    ::setenv("LC_ALL", locale.c_str(), 1);
  }
  ~WindowsLocale() {
    if (previous_) {
      ::setenv("LC_ALL", previous_->c_str(), 1);
    } else {
      ::unsetenv("LC_ALL");
    }
  }

 private:
  std::optional<std::string> previous_;
};

// The desktop the program runs on: the private X server's screen in pixels, with openbox or
// without a window manager.
struct Desk {
  int width;
  int height;
  XSession::WindowManager windowManager = XSession::WindowManager::kOpenbox;
  std::string Size() const { return std::to_string(width) + "x" + std::to_string(height); }
  std::string Name() const {
    return "Screen" + Size() + (windowManager == XSession::WindowManager::kNone ? "NoWm" : "");
  }
};
constexpr Desk kRoomyDesk{1024, 768};
void PrintTo(const Desk& desk, std::ostream* out) {
  *out << desk.Name();
}

class ProgramWineTest : public ::testing::Test {
 protected:
  // The program takes the reader's replies as they come ("replies=early"): a card in about
  // 0.3 s instead of 2.8 s with the fixed waits, which the virtual-time unit tests pin exactly and
  // one case here keeps (UseFixedReplyWaits).
  explicit ProgramWineTest(const std::string& locale = "zh_CN.UTF-8", Desk desk = kRoomyDesk)
      : x(desk.Size(), desk.windowManager), locale_(locale) {
    std::ofstream(program.parent_path() / "sserver.ini", std::ios::binary)
        << "[reader]\r\nreplies=early\r\n";
  }

  // Before StartProgram: no setting file, the program's fresh state.
  void UseFixedReplyWaits() { std::filesystem::remove(program.parent_path() / "sserver.ini"); }

  // Starts the receiving window and waits until it has the focus; `option` as the receiver
  // takes it ("--ignore-paste", "--open-null").
  void StartReceiver(const std::string& option = "") {
    std::vector<std::string> args = {(received.Path() / "lines.txt").string()};
    if (!option.empty()) args.insert(args.begin(), option);
    receiver_ = wine.Start(receiverProgram, args);
    ASSERT_TRUE(
        WaitFor([this] { return receiver_->Output().find("ready") != std::string::npos; }, 60s))
        << "receiver did not start: " << receiver_->Output();
  }

  // Starts the program from its fresh folder and waits until its window shows.
  void StartProgram() {
    program_ = wine.Start(program, {});
    ASSERT_TRUE(WaitFor([] { return WindowState(kProgramWindow) == "Normal"; }, 60s))
        << "no main window; " << x.WindowManagerReport() << "\n"
        << testing::Capture("xwininfo -root -tree").value_or("(xwininfo failed)");
  }

  // The lines the receiver has recorded, each at its Enter.
  std::string Received() const { return FileText(received.Path() / "lines.txt"); }

  // The program's diagnostics, in the log file beside it.
  std::string Log() const { return FileText(program.parent_path() / "cardwedge.log"); }

  // Lays the card and waits until it has arrived whole, with its one signal.
  void ExpectCardArrives(sim::SimulatedReader& reader, const char* cardFile, int signals) {
    SCOPED_TRACE(cardFile);
    const sim::Card card = SampleCard(cardFile);
    const std::string expected = Received() + CodePage936ToUtf8(CardTextOf(card)) + "\n";
    reader.Lay(card);
    ASSERT_TRUE(WaitFor([&] { return Received().size() >= expected.size(); }, 30s))
        << "received so far: " << Received() << "\nlog: " << Log();
    EXPECT_EQ(Received(), expected) << Log();
    WaitForCycleEnd(reader, signals);
    reader.Lift();
  }

  // Presses Enter on the message box until it has gone: a key sent while Wine is still setting
  // the box up is lost. Enter is let go only once the box has gone, as an operator's finger does:
  // pressed and let go at once, the release met the box going, and under load the next message box
  // then closed by itself within 40 ms.
  static bool CloseMessageBox(const std::string& box) {
    return WaitFor(
        [&] {
          if (WindowId(kMessageBox, Owner::kSome).empty()) return true;
          testing::Capture("xdotool keydown --window " + box + " Return");
          const bool gone =
              WaitFor([] { return WindowId(kMessageBox, Owner::kSome).empty(); }, 300ms);
          testing::Capture("xdotool keyup Return");
          return gone;
        },
        10s);
  }

  XSession x;
  WindowsLocale locale_;
  testing::WinePrefix wine;
  std::filesystem::path program = wine.Install(testing::TestedArchitecture().Program());
  std::filesystem::path receiverProgram = wine.Install(testing::TestedArchitecture().Receiver());
  TempDir received;
  std::unique_ptr<WineProcess> receiver_;
  std::unique_ptr<WineProcess> program_;
};

// On a Simplified Chinese Windows (ANSI code page 936, the system's own) and on an English one,
// where the receiver must take the text in Unicode to get the Chinese right.
class CardDelivery : public ProgramWineTest, public ::testing::WithParamInterface<const char*> {
 protected:
  CardDelivery() : ProgramWineTest(GetParam()) {}
};

TEST_P(CardDelivery, EachCardArrivesWholeBeforeEnter_ProgramMinimisedOneSignal) {
  // The reader's fixed reply waits, as a fresh program has them, on the system's own Windows.
  if (std::string_view(GetParam()).starts_with("zh_CN")) UseFixedReplyWaits();
  sim::SimulatedReader reader(wine.PortLink(3));
  StartReceiver();
  StartProgram();
  const std::string locale = GetParam();
  x.Screenshot(Screenshots() / ("wine-main-window-" + locale + ".png"), "300x170+20+445");

  std::string expected;
  int signals = 0;
  for (const char* cardFile : {"chinese.card", "goods-receipt.card"}) {
    SCOPED_TRACE(cardFile);
    const sim::Card card = SampleCard(cardFile);
    reader.Lay(card);
    expected += CodePage936ToUtf8(CardTextOf(card)) + "\n";
    ASSERT_TRUE(WaitFor([&] { return Received().size() >= expected.size(); }, 30s))
        << "received so far: " << Received() << "\nlog: " << Log();
    EXPECT_EQ(Received(), expected);
    WaitForCycleEnd(reader, ++signals);
    EXPECT_TRUE(ProgramMinimised());
    reader.Lift();
  }
  x.Screenshot(Screenshots() / ("wine-after-cards-" + locale + ".png"));
}

std::string LocaleName(const ::testing::TestParamInfo<const char*>& locale) {
  return std::string_view(locale.param).starts_with("zh_CN") ? "Chinese" : "English";
}
INSTANTIATE_TEST_SUITE_P(Locales, CardDelivery, ::testing::Values("zh_CN.UTF-8", "en_US.UTF-8"),
                         LocaleName);

// Proof of the paste: the program offers the text with delayed rendering and learns who fetched
// it. A window in front that takes no paste gets no Enter, the reader no signal, and auto-swipe
// mode goes off with the reason in the log beside the program.
TEST_F(ProgramWineTest, WindowIgnoringCtrlV_NotTaken_NoEnterNoSignalModeOffWithReason) {
  sim::SimulatedReader reader(wine.PortLink(3));
  StartReceiver("--ignore-paste");
  StartProgram();
  reader.Lay(SampleCard("goods-receipt.card"));
  ASSERT_TRUE(WaitFor([&] { return Log().find("auto-swipe mode off") != std::string::npos; }, 30s))
      << Log();
  EXPECT_NE(Log().find(std::string("auto-swipe mode off, port \"3\": ") + kPasteNotTaken),
            std::string::npos)
      << Log();
  // The line says that the mode is off: no cycle end came, and no further cycle comes.
  const auto frames = reader.Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_TRUE(frames.back().Is(ReaderCommand::kBlockRead)) << "nothing after the last read";
  EXPECT_EQ(reader.SignalCount(), 0);
  EXPECT_EQ(Received(), "");
}

// A clipboard manager reads every new text as soon as it is offered. Its read holding the
// clipboard open when the receiver pastes left the box empty while the reader beeped: now every
// card arrives whole with its one Enter and one signal, and the manager still gets each text.
TEST_F(ProgramWineTest, ClipboardManagerBeside_EveryCardArrivesWithItsSignal_ManagerGetsIt) {
  sim::SimulatedReader reader(wine.PortLink(3));
  const auto manager =
      wine.Start(wine.Install(testing::TestedArchitecture().ClipboardListener()), {});
  ASSERT_TRUE(WaitFor([&] { return manager->Output().find("ready") != std::string::npos; }, 60s));
  StartReceiver();
  StartProgram();
  int signals = 0;
  for (const char* cardFile : {"chinese.card", "goods-receipt.card", "commas.card"}) {
    ASSERT_NO_FATAL_FAILURE(ExpectCardArrives(reader, cardFile, ++signals));
  }
  EXPECT_TRUE(WaitFor([&] { return manager->Output().find("read ") != std::string::npos; }, 10s))
      << manager->Output();
}

// A receiver that opens the clipboard without a window cannot be named: after the Ctrl+V its
// fetch counts as the paste, and the log says so.
TEST_F(ProgramWineTest, ReceiverOpeningWithoutAWindow_TakenWithALogLine) {
  sim::SimulatedReader reader(wine.PortLink(3));
  StartReceiver("--open-null");
  StartProgram();
  ASSERT_NO_FATAL_FAILURE(ExpectCardArrives(reader, "chinese.card", 1));
  EXPECT_NE(Log().find(kTakenByUnidentifiedOpener), std::string::npos) << Log();
}

// Once a card is delivered its text no longer depends on the program: killed, it leaves the text
// on the clipboard, as before delayed rendering.
TEST_F(ProgramWineTest, ProgramKilledAfterACard_TextStaysOnTheClipboard) {
  sim::SimulatedReader reader(wine.PortLink(3));
  StartReceiver();
  StartProgram();
  ASSERT_NO_FATAL_FAILURE(ExpectCardArrives(reader, "chinese.card", 1));
  program_->Stop();
  const testing::ProgramResult clipboard =
      wine.Run(wine.Install(testing::TestedArchitecture().ClipboardListener()), {"--print"});
  EXPECT_EQ(clipboard.exitCode, 0) << clipboard.err;
  EXPECT_EQ(clipboard.out, CodePage936ToUtf8(CardTextOf(SampleCard("chinese.card"))));
}

TEST_F(ProgramWineTest, DetectButton_FindsReaderOnCom5_SetPortStoresIt_ErrorBoxWhenItCannot) {
  // A stored port text that is no number: the program starts with auto-swipe mode off.
  std::ofstream(program.parent_path() / "sserver.ini", std::ios::binary)
      << "[server]\r\nport=COM3\r\n";
  testing::SilentTerminal silent;
  wine.MapPort(2, silent.DevicePath());
  sim::SimulatedReader cardless(wine.PortLink(3));
  sim::SimulatedReader com5(wine.PortLink(5));
  com5.Lay(SampleCard("goods-receipt.card"));
  StartProgram();
  EXPECT_TRUE(cardless.Frames().empty()) << "auto-swipe mode should be off";

  ASSERT_TRUE(Click(kProgramWindow, kDetectButton.CentreX(), kDetectButton.CentreY()));
  const std::string box = AwaitWindow(kMessageBox, Owner::kSome);
  ASSERT_FALSE(box.empty());
  x.Screenshot(Screenshots() / "wine-detect-found.png");
  ASSERT_TRUE(CloseMessageBox(box));

  ASSERT_TRUE(Click(kProgramWindow, kSetPortButton.CentreX(), kSetPortButton.CentreY()));
  EXPECT_TRUE(WaitFor(
      [&] { return FileText(program.parent_path() / "sserver.ini") == "[server]\r\nport=5\r\n"; },
      10s))
      << FileText(program.parent_path() / "sserver.ini");
  EXPECT_EQ(com5.SignalCount(), 0);

  // A setting file that cannot be written: the default error box, and the program goes on.
  std::filesystem::permissions(program.parent_path() / "sserver.ini",
                               std::filesystem::perms::owner_read);
  ASSERT_TRUE(Click(kProgramWindow, kSetPortButton.CentreX(), kSetPortButton.CentreY()));
  const std::string errorBox = AwaitWindow(kMessageBox, Owner::kSome);
  ASSERT_FALSE(errorBox.empty());
  x.Screenshot(Screenshots() / "wine-error-box.png");
  EXPECT_TRUE(CloseMessageBox(errorBox));
  EXPECT_EQ(WindowState(kProgramWindow), "Normal");
  EXPECT_EQ(FileText(program.parent_path() / "sserver.ini"), "[server]\r\nport=5\r\n");
}

// The setting file's text is in the system's ANSI code page (936 on this Chinese Windows), as the
// operators' earlier program wrote it: a port value saved unchanged keeps every byte.
TEST_F(ProgramWineTest, SettingFileInTheAnsiCodePage_SetPortKeepsEveryByte) {
  const std::filesystem::path file = program.parent_path() / "sserver.ini";
  const std::string content = "[server]\r\nport=\xC8\xFD\xBA\xC5\xBF\xDA\r\n";  // 三号口
  std::ofstream(file, std::ios::binary) << content;
  const auto inode = [&] {
    struct stat status = {};
    return ::stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
  };
  const auto before = inode();
  StartProgram();
  ASSERT_TRUE(Click(kProgramWindow, kSetPortButton.CentreX(), kSetPortButton.CentreY()));
  // A save puts a new file in the old one's place.
  ASSERT_TRUE(WaitFor([&] { return inode() != before; }, 10s)) << "not saved";
  EXPECT_EQ(FileText(file), content);
}

TEST_F(ProgramWineTest, HideButton_ProgramMinimisedCyclesGoOn_CardStillArrives) {
  sim::SimulatedReader reader(wine.PortLink(3));
  StartReceiver();
  StartProgram();
  ASSERT_TRUE(Click(kProgramWindow, kHideButton.CentreX(), kHideButton.CentreY()));
  ASSERT_TRUE(WaitFor(ProgramMinimised, 10s));
  // Where the focus goes when a window is hidden is the window manager's choice; the keys of a
  // program already minimised go to whatever has it. The operator works in the receiver, so
  // clicks into its edit box (at 10, 10 of its client area, 440 × 28).
  ASSERT_TRUE(Click(kReceiverWindow, 10 + 440 / 2, 10 + 28 / 2));

  const sim::Card card = SampleCard("chinese.card");
  reader.Lay(card);
  const std::string expected = CodePage936ToUtf8(CardTextOf(card)) + "\n";
  ASSERT_TRUE(WaitFor([&] { return Received().size() >= expected.size(); }, 30s))
      << "received so far: " << Received();
  EXPECT_EQ(Received(), expected);
  WaitForCycleEnd(reader, 1);
  EXPECT_TRUE(ProgramMinimised());
}

// A second start brings the running program's window forward and ends; the first reads on.
TEST_F(ProgramWineTest, SecondStart_RestoresTheRunningWindowAndEnds) {
  StartProgram();
  ASSERT_TRUE(Click(kProgramWindow, kHideButton.CentreX(), kHideButton.CentreY()));
  ASSERT_TRUE(WaitFor(ProgramMinimised, 10s));
  const testing::ProgramResult second = wine.Run(program, {});
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_TRUE(WaitFor([] { return WindowState(kProgramWindow) == "Normal"; }, 10s));
  EXPECT_TRUE(program_->Running());
}

// Whether the window manager leaves the window out of the taskbar.
bool SkipsTaskbar(const std::string& id) {
  return testing::Capture("xprop -id " + id + " _NET_WM_STATE")
             .value_or("")
             .find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos;
}

std::string ActiveWindow() {
  const std::string active = testing::Capture("xprop -root _NET_ACTIVE_WINDOW").value_or("");
  const std::size_t id = active.find("0x");
  return id == std::string::npos ? "" : active.substr(id, active.find_first_of(" \n,", id) - id);
}

// The taskbar shows the program by its application title, as the operators' earlier program did,
// and the main window, with its caption, has no entry of its own. Restored from the entry, the
// main window comes back with the focus; minimised from its frame, the program goes with it.
TEST_F(ProgramWineTest, TaskbarEntry_BearsTheApplicationTitle_RestoresTheMainWindowWithTheFocus) {
  StartProgram();
  const std::string entry = AwaitWindow(kTaskbarEntry, Owner::kNone);
  const std::string main = WindowId(kProgramWindow);
  ASSERT_FALSE(entry.empty());
  EXPECT_FALSE(SkipsTaskbar(entry));
  EXPECT_TRUE(SkipsTaskbar(main));

  ASSERT_TRUE(Click(kProgramWindow, kHideButton.CentreX(), kHideButton.CentreY()));
  ASSERT_TRUE(WaitFor(ProgramMinimised, 10s));
  ASSERT_TRUE(ActivateTaskbarEntry());
  ASSERT_TRUE(WaitFor([] { return WindowState(kProgramWindow) == "Normal"; }, 10s));
  EXPECT_TRUE(WaitFor([&] { return ActiveWindow() == main; }, 10s))
      << "the focus is in " << ActiveWindow() << ", not in the main window " << main;

  // The frame's minimise button, which openbox draws.
  ASSERT_TRUE(testing::Capture("xdotool windowminimize " + main));
  EXPECT_TRUE(WaitFor(ProgramMinimised, 10s));
}

// A card while the help window is open: the program leaves the screen with both windows (the
// help window left showing would keep the activation, and the keys with it), the card arrives,
// and the restore from the taskbar brings both back.
TEST_F(ProgramWineTest, HelpWindowOpen_CardArrives_RestoreBringsBothBack) {
  sim::SimulatedReader reader(wine.PortLink(3));
  StartReceiver();
  StartProgram();
  ASSERT_TRUE(Click(kProgramWindow, kHelpButton.CentreX(), kHelpButton.CentreY()));
  ASSERT_FALSE(AwaitWindow(kHelpWindow).empty());
  ExpectCardArrives(reader, "chinese.card", 1);
  EXPECT_TRUE(ProgramMinimised());
  EXPECT_NE(WindowState(kHelpWindow), "Normal");

  ASSERT_TRUE(ActivateTaskbarEntry());
  EXPECT_TRUE(WaitFor(
      [] {
        return WindowState(kProgramWindow) == "Normal" && WindowState(kHelpWindow) == "Normal";
      },
      10s));
}

TEST_F(ProgramWineTest, HelpButton_OpensHelpWindowOverTheMainWindow_OkClosesIt) {
  StartProgram();
  ASSERT_TRUE(Click(kProgramWindow, kHelpButton.CentreX(), kHelpButton.CentreY()));
  ASSERT_FALSE(AwaitWindow(kHelpWindow).empty());
  x.Screenshot(Screenshots() / "wine-help-window.png", "620x620+0+0");
  // The OK button, at (93, 379) in the window's client area, 75 × 25.
  ASSERT_TRUE(Click(kHelpWindow, 93 + 75 / 2, 379 + 25 / 2));
  EXPECT_TRUE(WaitFor([] { return WindowId(kHelpWindow).empty(); }, 10s));
  EXPECT_EQ(WindowState(kProgramWindow), "Normal");
}

// The number of colours in a picture, -1 where it cannot be read.
int ColoursIn(const std::filesystem::path& picture) {
  const auto count = testing::Capture("identify -format %k '" + picture.string() + "'");
  return count ? std::stoi(*count) : -1;
}

// The logo is decoded by the Windows Imaging Component, reached through COM: where it is missing
// (a DLL Wine is told not to load) the program still starts and reads cards, and the logo's place
// shows the window's plain background.
class Logo : public ProgramWineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Logo, ShownWithTheImagingComponent_WithoutIt_PlainPlaceAndCardsStillRead) {
  const bool imagingComponent = GetParam();
  if (!imagingComponent) wine.DisableDll("windowscodecs");
  sim::SimulatedReader reader(wine.PortLink(3));
  StartProgram();
  EXPECT_TRUE(WaitFor([&] { return !reader.Frames().empty(); }, 10s)) << "auto-swipe mode is on";
  // The logo's control at (7, 69) in the client area, 122 x 37.
  const std::filesystem::path logo =
      Screenshots() /
      (std::string("wine-logo-") + (imagingComponent ? "shown" : "missing") + ".png");
  const auto client = ClientPlace(kProgramWindow);
  x.Screenshot(logo,
               "122x37+" + std::to_string(client[0] + 7) + "+" + std::to_string(client[1] + 69));
  if (imagingComponent) {
    EXPECT_GT(ColoursIn(logo), 16);
  } else {
    EXPECT_EQ(ColoursIn(logo), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(ImagingComponent, Logo, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& available) {
                           return available.param ? "Available" : "Missing";
                         });

// A window's place as X geometry, WxH+X+Y.
std::string PlaceText(const std::array<int, 4>& place) {
  return std::to_string(place[2]) + "x" + std::to_string(place[3]) + "+" +
         std::to_string(place[0]) + "+" + std::to_string(place[1]);
}

// A window at its designed place: the outer top-left of its template, and its client area
// (left, top, width, height) there within the frame Wine 8 reckons for it, the title bar above
// and as wide a border at the bottom and the right as at the left. Wine's title bar is of its
// own metrics: 19 px on Wine 8, 26 on Wine 10.
struct DesignedWindow {
  const char* name;
  int left;
  int top;
  std::array<int, 4> client;

  // The outer rectangle that the program keeps on the screen, around a client area at `at`.
  std::array<int, 4> Outer(const std::array<int, 4>& at) const {
    const int border = client[0] - left;
    const int titleBar = client[1] - top - border;
    return {at[0] - border, at[1] - titleBar - border, at[2] + 2 * border,
            at[3] + titleBar + 2 * border};
  }
};
constexpr int kShortestTitleBar = 16;
constexpr int kTallestTitleBar = 32;
constexpr DesignedWindow kMainWindowAsDesigned{kProgramWindow, 35, 467, {38, 489, 256, 125}};
constexpr DesignedWindow kHelpWindowAsDesigned{kHelpWindow, 299, 124, {303, 147, 277, 411}};

class PlacementTest : public ProgramWineTest, public ::testing::WithParamInterface<Desk> {
 protected:
  PlacementTest() : ProgramWineTest("zh_CN.UTF-8", GetParam()) {}

  // The window shows wholly on the screen, at its designed place where that lies on the screen
  // (its outer top there, below a title bar of this Wine's); elsewhere moved (both screens are
  // wide enough: only up), never resized. Returns the title bar where the window is at its place.
  int ExpectPlaced(const DesignedWindow& window) const {
    const Desk desk = GetParam();
    std::array<int, 4> client{};
    const auto whole = [&] {
      client = ClientPlace(window.name);
      const auto outer = window.Outer(client);
      return client[2] > 0 && outer[0] >= 0 && outer[1] >= 0 && outer[0] + outer[2] <= desk.width &&
             outer[1] + outer[3] <= desk.height;
    };
    EXPECT_TRUE(WaitFor(whole, 10s)) << window.name << " not wholly on the " << desk.Size()
                                     << " screen; its client area: " << PlaceText(client);
    EXPECT_EQ(client[0], window.client[0]) << window.name;
    EXPECT_EQ(client[2], window.client[2]) << window.name;
    EXPECT_EQ(client[3], window.client[3]) << window.name;
    const auto designed = window.Outer(window.client);
    if (designed[1] + designed[3] > desk.height) return 0;
    const int titleBar = client[1] - window.top - (window.client[0] - window.left);
    EXPECT_GE(titleBar, kShortestTitleBar) << window.name << " above its designed place";
    EXPECT_LE(titleBar, kTallestTitleBar) << window.name << " below its designed place";
    return titleBar;
  }
};

std::string DeskName(const ::testing::TestParamInfo<Desk>& desk) {
  return desk.param.Name();
}

// The windows at their designed places on the test desktop's screen; on a screen too small for
// those places (a scale factor on Windows makes it so: the screen is smaller in the program's
// pixels), moved onto it. That one has no window manager, so that what shows is the program's own
// placement, as on Windows: openbox would move a new window onto the screen itself.
class WindowsOnScreen : public PlacementTest {};

TEST_P(WindowsOnScreen, MainAndHelpWindow_AtTheirPlacesWhereTheyFit_ElseMovedOntoTheScreen) {
  program_ = wine.Start(program, {});
  // Without a window manager a shown window has no window state; it is mapped.
  ASSERT_TRUE(WaitFor(
      [] {
        return testing::Capture("xwininfo -id " + WindowId(kProgramWindow) +
                                " | grep -q IsViewable")
            .has_value();
      },
      60s))
      << "no main window";
  const int mainTitleBar = ExpectPlaced(kMainWindowAsDesigned);
  ASSERT_TRUE(Click(kProgramWindow, kHelpButton.CentreX(), kHelpButton.CentreY()));
  ASSERT_FALSE(AwaitWindow(kHelpWindow).empty());
  const int helpTitleBar = ExpectPlaced(kHelpWindowAsDesigned);
  if (mainTitleBar != 0 && helpTitleBar != 0) {
    EXPECT_EQ(mainTitleBar, helpTitleBar) << "both at their places, under title bars alike";
  }
  x.Screenshot(Screenshots() / ("wine-windows-" + GetParam().Name() + ".png"));
}

// 640 x 480: the main window's designed place reaches below the screen, and the help window is
// nearly as tall as the screen.
INSTANTIATE_TEST_SUITE_P(Desks, WindowsOnScreen,
                         ::testing::Values(kRoomyDesk,
                                           Desk{640, 480, XSession::WindowManager::kNone}),
                         DeskName);

// A window started minimised comes up at its place at its first restore: the designed one, or on
// the screen. The main window is first shown then, as the taskbar entry is restored.
class StartedMinimised : public PlacementTest {};

TEST_P(StartedMinimised, NothingPolledUntilFirstRestored_ThenShownAtItsPlace) {
  sim::SimulatedReader reader(wine.PortLink(3));
  program_ = wine.StartMinimised(program);
  ASSERT_TRUE(WaitFor(ProgramMinimised, 60s));
  std::this_thread::sleep_for(1500ms);  // three ticks, were the timer running
  EXPECT_TRUE(reader.Frames().empty()) << "the show event ran before the first restore";

  ASSERT_TRUE(ActivateTaskbarEntry());
  ASSERT_TRUE(WaitFor([] { return WindowState(kProgramWindow) == "Normal"; }, 10s));
  EXPECT_TRUE(WaitFor([&] { return !reader.Frames().empty(); }, 10s)) << "auto-swipe mode is on";
  ExpectPlaced(kMainWindowAsDesigned);
}

INSTANTIATE_TEST_SUITE_P(Desks, StartedMinimised, ::testing::Values(kRoomyDesk, Desk{640, 480}),
                         DeskName);

}  // namespace
}  // namespace cardwedge
