// The program from a fresh folder (no setting file, no dosdevices) on a machine whose /sys and
// /dev show a USB reader: a private mount namespace lays a fake USB tree over them and binds the
// simulated reader onto /dev/ttyUSB0. The program starts in auto-swipe mode on COM3, the stored
// default, and the card arrives.
#include <gtest/gtest.h>

#include "code_page_936.h"
#include "fake_system.h"
#include "program_on_x.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;
using testing::CardTextOf;
using testing::FakeSystem;
using testing::SampleCard;
using testing::WaitForCycleEnd;

using UsbReaderE2eTest = testing::ProgramOnX;

TEST_F(UsbReaderE2eTest, FreshFolder_UsbReaderPluggedIn_StartsOnCom3AndDeliversTheCard) {
  if (!testing::MountNamespacesWork()) {
    GTEST_SKIP() << "a private mount namespace needs root (CI runs as root)";
  }
  UseFixedReplyWaits();
  std::filesystem::remove_all(dir.Path() / "dosdevices");  // the reader is reached by USB alone
  FakeSystem system;
  system.Plug({.tty = "ttyUSB0", .socket = "1-2", .serial = "A1B2C3"});
  StartReceiver("gtk");
  StartProgram(system.InMountNamespace(reader.DevicePath(), "ttyUSB0", {ProgramPath().string()}));

  const sim::Card card = SampleCard("chinese.card");
  reader.Lay(card);
  EXPECT_EQ(receiver->ReadLine(30s), CodePage936ToUtf8(CardTextOf(card))) << ProgramDiagnostics();
  WaitForCycleEnd(reader, 1);
  EXPECT_EQ(std::filesystem::read_symlink(dir.Path() / "usbports" / "com3"),
            "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0");
}

}  // namespace
}  // namespace cardwedge
