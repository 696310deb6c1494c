// The real cardwedge-cli against the real /sys and /dev of a machine with a USB reader plugged
// in: in a private mount namespace a fake USB tree lies over /sys and /dev, and the simulated
// reader's pseudo-terminal is bound onto the USB node. No setting file and no dosdevices: the
// reader answers at COM3, and still does once it comes back under another tty name.
#include <gtest/gtest.h>
#include <unistd.h>

#include "fake_system.h"
#include "run_program.h"
#include "simulated_port.h"
#include "simulated_reader.h"
#include "temp_dir.h"

namespace cardwedge {
namespace {

namespace fs = std::filesystem;
using testing::FakeSystem;
using testing::ProgramResult;
using testing::RunProgram;
using testing::SampleCard;
using testing::TempDir;

class UsbReaderNamespaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::MountNamespacesWork()) {
      GTEST_SKIP() << "a private mount namespace needs root (CI runs as root)";
    }
    fs::copy_file(CARDWEDGE_CLI_PATH, program.Path() / "cardwedge-cli");
  }

  ProgramResult Cli(const std::string& usbNode, const std::vector<std::string>& args) {
    std::vector<std::string> command = {CliPath()};
    command.insert(command.end(), args.begin(), args.end());
    return InNamespace(usbNode, command);
  }
  ProgramResult InNamespace(const std::string& usbNode, const std::vector<std::string>& argv) {
    const std::vector<std::string> command =
        system.InMountNamespace(reader.DevicePath(), usbNode, argv);
    return RunProgram(command[0], {command.begin() + 1, command.end()});
  }
  std::string CliPath() const { return (program.Path() / "cardwedge-cli").string(); }

  FakeSystem system;
  TempDir program;  // a fresh folder: no setting file, no dosdevices
  sim::SimulatedReader reader;
};

TEST_F(UsbReaderNamespaceTest, ReaderPluggedIn_AnswersAtCom3_AlsoAfterComingBackAsAnotherTty) {
  system.Plug({.tty = "ttyUSB0", .socket = "1-2", .serial = "A1B2C3"});
  const sim::Card card = SampleCard("goods-receipt.card");
  reader.Lay(card);

  const ProgramResult detected = Cli("ttyUSB0", {"detect"});
  EXPECT_EQ(detected.exitCode, 0) << detected.err;
  EXPECT_EQ(detected.out, "3\n");
  const ProgramResult read = Cli("ttyUSB0", {"read", "--port", "3"});
  EXPECT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(read.out, testing::CardTextOf(card) + "\n");

  // Pulled, and back in another socket as ttyUSB1 (as after a resume): its serial number
  // keeps COM3.
  system.Unplug("ttyUSB0");
  system.Plug({.tty = "ttyUSB1", .socket = "1-4", .serial = "A1B2C3"});
  reader.Lift();
  reader.Lay(card);
  const ProgramResult again = Cli("ttyUSB1", {"read", "--port", "3"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out, testing::CardTextOf(card) + "\n");

  // Pulled out: COM3 names the reader that is missing, and never falls through to ttyS2.
  system.Unplug("ttyUSB1");
  const ProgramResult missing = Cli("ttyUSB0", {"read", "--port", "3"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.err,
            "cardwedge-cli: COM3 (/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0): "
            "not plugged in: the USB serial port "
            "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0\n");
  system.Plug({.tty = "ttyUSB1", .socket = "1-4", .serial = "A1B2C3"});
  const ProgramResult listed = Cli("ttyUSB1", {"ports"});
  EXPECT_NE(listed.out.find("COM3  automatic      /dev/serial/by-id/"
                            "usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0 -> /dev/ttyUSB1"),
            std::string::npos)
      << listed.out << listed.err;
}

// A program folder the program may not write (here a read-only mount, which binds root too): the
// reader still answers at COM3, and the operator's journal says once why the number may change
// after a restart.
TEST_F(UsbReaderNamespaceTest, ProgramFolderReadOnly_NumberNotKept_SaidOnceAsADiagnosticLine) {
  system.Plug({.tty = "ttyUSB0", .socket = "1-2", .serial = "A1B2C3"});
  const sim::Card card = SampleCard("goods-receipt.card");
  reader.Lay(card);

  const std::string folder = program.Path().string();
  const ProgramResult read =
      InNamespace("ttyUSB0", {"/bin/sh", "-c",
                              "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && "
                              "exec \"$@\"",
                              folder, CliPath(), "read", "--port", "3"});
  EXPECT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(read.out, testing::CardTextOf(card) + "\n");
  const std::string said = " cardwedge: the numbers are not kept: " + folder + "/usbports: ";
  const std::size_t at = read.err.find(said);
  EXPECT_NE(at, std::string::npos) << read.err;
  EXPECT_EQ(read.err.find(said, at + 1), std::string::npos) << read.err;
  EXPECT_FALSE(std::filesystem::exists(program.Path() / "usbports" / "com3"));
}

}  // namespace
}  // namespace cardwedge
