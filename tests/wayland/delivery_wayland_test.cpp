// The real program on headless Wayland compositors, sway (wlroots) and mutter (GNOME's), typing
// into a GTK entry that runs as a native Wayland client and under Xwayland.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "code_page_936.h"
#include "simulated_port.h"
#include "simulated_reader.h"
#include "temp_dir.h"
#include "wayland_session.h"
#include "x_session.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;
using testing::CardTextOf;
using testing::ChildProcess;
using testing::Compositor;
using testing::SampleCard;
using testing::TempDir;
using testing::WaitFor;
using testing::WaitForCycleEnd;
using testing::WaylandSession;

const char* NameOf(Compositor compositor) {
  return compositor == Compositor::kSway ? "sway" : "mutter";
}

}  // namespace

namespace testing {
void PrintTo(Compositor compositor, std::ostream* out) {
  *out << NameOf(compositor);
}
}  // namespace testing

namespace {

class WaylandDeliveryTest : public ::testing::TestWithParam<Compositor> {
 protected:
  void SetUp() override {
    std::filesystem::permissions(dir.Path(), static_cast<std::filesystem::perms>(0755));
    std::filesystem::copy_file(CARDWEDGE_PROGRAM, dir.Path() / "cardwedge");
    session.GiveToUser(dir.Path());
    session.GiveToUser(reader.DevicePath());
  }

  // The GTK entry as a native Wayland client ("wayland") or under Xwayland ("x11").
  void StartReceiver(const std::string& backend) {
    receiver =
        session.Start({"/usr/bin/python3", std::string(CARDWEDGE_RECEIVERS) + "/gtk_entry.py"},
                      {"GDK_BACKEND=" + backend});
    ASSERT_EQ(receiver->ReadLine(30s), "ready") << session.Report();
  }

  // Starts the program, its window under Xwayland unless `extra` says otherwise, and waits for
  // its first tick, so that its window is up.
  void StartProgram(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> environment = {"ASAN_OPTIONS=detect_leaks=0", "QT_QPA_PLATFORM=xcb"};
    environment.insert(environment.end(), extra.begin(), extra.end());
    program = session.Start({(dir.Path() / "cardwedge").string()}, environment);
    ASSERT_TRUE(WaitFor([this] { return !reader.Frames().empty(); }, 30s))
        << "the program does not poll; " << session.Report();
  }

  // A card read whole and then not delivered: no signal, no cycle end, and no further cycle,
  // auto-swipe mode being off.
  void ExpectReadButNotDelivered() {
    const auto blockReads = [this] {
      const auto frames = reader.Frames();
      return std::count_if(frames.begin(), frames.end(),
                           [](const auto& frame) { return frame.Is(ReaderCommand::kBlockRead); });
    };
    ASSERT_TRUE(WaitFor([&] { return blockReads() == 30; }, 30s)) << session.Report();
    std::this_thread::sleep_for(2s);  // the bounds of the waits, then four ticks' worth
    EXPECT_EQ(reader.SignalCount(), 0) << session.Report();
    const auto frames = reader.Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(frames.back().Is(ReaderCommand::kBlockRead)) << "nothing after the last read";
    EXPECT_EQ(blockReads(), 30) << "auto-swipe mode is off: no further cycle";
  }

  WaylandSession session{GetParam()};
  TempDir dir;
  sim::SimulatedReader reader{dir.Path() / "dosdevices" / "com3"};
  std::unique_ptr<ChildProcess> program;
  std::unique_ptr<ChildProcess> receiver;
};

TEST_P(WaylandDeliveryTest, CardsArriveWholeInNativeAndXwaylandEntries_OneSignalEach) {
  // The receiver opens after the program, as an operator's application in front would be.
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  int signals = 0;
  for (const char* backend : {"wayland", "x11"}) {
    SCOPED_TRACE(backend);
    ASSERT_NO_FATAL_FAILURE(StartReceiver(backend));
    for (const char* cardFile : {"chinese.card", "goods-receipt.card"}) {
      SCOPED_TRACE(cardFile);
      const sim::Card card = SampleCard(cardFile);
      reader.Lay(card);
      ASSERT_EQ(receiver->ReadLine(30s), CodePage936ToUtf8(CardTextOf(card))) << session.Report();
      WaitForCycleEnd(reader, ++signals);
      reader.Lift();
    }
    receiver.reset();
  }
}

// A clipboard manager reads every new clipboard text, in its own time, sometimes after the
// Ctrl+V: on sway through data control (wl-paste --watch, as cliphist and clipman do), on GNOME
// from the program's X selection (parcellite under Xwayland). Its read is not the receiver's
// paste: every card whole, then its Enter.
TEST_P(WaylandDeliveryTest, ClipboardManagerBeside_EachCardWholeBeforeItsEnter) {
  const std::filesystem::path kept = dir.Path() / "manager-kept";
  session.GiveToUser(dir.Path());
  const auto manager =
      GetParam() == Compositor::kSway
          ? session.Start({"/usr/bin/wl-paste", "--watch", "/bin/sh", "-c",
                           "cat >> '" + kept.string() + "'; echo >> '" + kept.string() + "'"})
          : session.Start({"/usr/bin/parcellite", "-n"}, {"GDK_BACKEND=x11"});
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(StartReceiver("wayland"));
  const sim::Card card = SampleCard("goods-receipt.card");
  const std::string expected = CodePage936ToUtf8(CardTextOf(card));
  for (int signals = 1; signals <= 4; ++signals) {
    SCOPED_TRACE("card " + std::to_string(signals));
    reader.Lay(card);
    ASSERT_EQ(receiver->ReadLine(30s), expected) << session.Report();
    WaitForCycleEnd(reader, signals);
    reader.Lift();
  }
  EXPECT_EQ(receiver->ReadLine(1s), std::nullopt) << "nothing but the cards arrived";
  EXPECT_TRUE(manager->Running()) << session.Report();
  if (GetParam() == Compositor::kSway) {
    std::ifstream in(kept);
    const std::string seen(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(seen.find(expected), std::string::npos) << "the manager read no card";
  }
}

// The program's own window as a native Wayland client (Qt's wayland platform) instead of under
// Xwayland: minimised through xdg_toplevel where the compositor honours it, its focus heard
// through Qt.
TEST_P(WaylandDeliveryTest, ProgramAsNativeWaylandClient_CardArrives) {
  ASSERT_NO_FATAL_FAILURE(StartProgram({"QT_QPA_PLATFORM=wayland"}));
  ASSERT_NO_FATAL_FAILURE(StartReceiver("wayland"));
  const sim::Card card = SampleCard("chinese.card");
  reader.Lay(card);
  ASSERT_EQ(receiver->ReadLine(30s), CodePage936ToUtf8(CardTextOf(card))) << session.Report();
  WaitForCycleEnd(reader, 1);
}

// Nothing but the program: on sway, which ignores the minimise request, it keeps the focus; on
// mutter the focus goes to no application. The card cannot be typed anywhere.
TEST_P(WaylandDeliveryTest, NoApplicationInFront_NoSignalNoCycleEndModeOff) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  reader.Lay(SampleCard("goods-receipt.card"));
  ExpectReadButNotDelivered();
}

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandDeliveryTest,
                         ::testing::Values(Compositor::kSway, Compositor::kMutter),
                         [](const ::testing::TestParamInfo<Compositor>& compositor) {
                           return std::string(NameOf(compositor.param));
                         });

// A desktop whose way to type is the desktop portal (KDE Plasma, say): the program finds neither a
// virtual keyboard nor mutter's interface on its bus, only the portal. The stand-in speaks the
// portal's interface on that bus, grants the consent a real portal would ask the user for, and
// types through mutter's interface on the session's own bus.
class WaylandPortalTest : public WaylandDeliveryTest {};

TEST_P(WaylandPortalTest, CardsArriveThroughThePortal) {
  const std::string programBus = session.StartEmptyBus();
  const auto portal = session.Start(
      {"/usr/bin/python3", std::string(CARDWEDGE_WAYLAND_TESTS) + "/portal_standin.py",
       "--mutter-bus", session.Bus()},
      {"DBUS_SESSION_BUS_ADDRESS=" + programBus});
  ASSERT_EQ(portal->ReadLine(30s), "ready") << session.Report();
  ASSERT_NO_FATAL_FAILURE(StartProgram({"DBUS_SESSION_BUS_ADDRESS=" + programBus}));
  ASSERT_NO_FATAL_FAILURE(StartReceiver("wayland"));
  const sim::Card card = SampleCard("chinese.card");
  reader.Lay(card);
  ASSERT_EQ(receiver->ReadLine(30s), CodePage936ToUtf8(CardTextOf(card))) << session.Report();
  WaitForCycleEnd(reader, 1);
  // The consent is kept for the next start, beside the user's other state, for the user alone.
  const std::filesystem::path token =
      session.Home() / ".local" / "state" / "cardwedge" / "portal-restore-token";
  ASSERT_TRUE(std::filesystem::exists(token)) << session.Report();
  EXPECT_EQ(std::filesystem::status(token).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandPortalTest, ::testing::Values(Compositor::kMutter),
                         [](const ::testing::TestParamInfo<Compositor>& compositor) {
                           return std::string(NameOf(compositor.param));
                         });

// A Wayland desktop that offers no way to type (no virtual keyboard, no remote-desktop service on
// the session bus): mutter, with its own interface out of reach on a bus of the program's own.
class WaylandNoWayToTypeTest : public WaylandDeliveryTest {};

TEST_P(WaylandNoWayToTypeTest, ReadButNotDelivered) {
  ASSERT_NO_FATAL_FAILURE(StartProgram({"DBUS_SESSION_BUS_ADDRESS=" + session.StartEmptyBus()}));
  ASSERT_NO_FATAL_FAILURE(StartReceiver("wayland"));
  reader.Lay(SampleCard("goods-receipt.card"));
  ExpectReadButNotDelivered();
  EXPECT_EQ(receiver->ReadLine(1s), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandNoWayToTypeTest,
                         ::testing::Values(Compositor::kMutter),
                         [](const ::testing::TestParamInfo<Compositor>& compositor) {
                           return std::string(NameOf(compositor.param));
                         });

}  // namespace
}  // namespace cardwedge
