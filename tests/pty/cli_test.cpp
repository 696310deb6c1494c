#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

#include <fstream>
#include <memory>

#include "cli_port_layouts.h"
#include "run_program.h"
#include "simulated_port.h"
#include "spawned_process.h"

namespace cardwedge {
namespace {

using testing::ProgramResult;
using testing::RunProgram;
using testing::SampleCard;
using testing::SimulatedPortTest;

// cardwedge-cli copied into a fresh program folder whose dosdevices maps COM3 to a simulated
// reader and every other port of COM1 to COM10 to nothing, so no real serial port takes part.
// It runs the table of port layouts that cardwedge-cli.exe runs under Wine too.
class CliTest : public SimulatedPortTest, public testing::CliRunner {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(CARDWEDGE_CLI_PATH, Cli());
    for (int port = 1; port <= 10; ++port) {
      if (!std::filesystem::is_symlink(PortLink(port))) Unplug(port);
    }
  }

  std::filesystem::path PortLink(int port) const override {
    return SimulatedPortTest::PortLink(port);
  }
  void MapPort(int port, const std::filesystem::path& device) override {
    std::filesystem::remove(PortLink(port));
    std::filesystem::create_symlink(device, PortLink(port));
  }
  void UnmapAllPorts() override {
    for (int port = 1; port <= 10; ++port) Unplug(port);
  }
  ProgramResult Run(const std::vector<std::string>& args) override { return Cli(args); }
  std::string DeviceName(int port) const override {
    return "COM" + std::to_string(port) + " (" + PortLink(port).string() + ")";
  }
  std::filesystem::path Cli() const { return dir.Path() / "cardwedge-cli"; }
  void Unplug(int port) {
    std::filesystem::remove(PortLink(port));
    std::filesystem::create_symlink(dir.Path() / "unplugged", PortLink(port));
  }
  ProgramResult Cli(std::vector<std::string> args) { return RunProgram(Cli(), args); }
  // For runs as another user: the program's folder and its port mapping open to all, and these
  // devices read and written by all, as by members of dialout.
  void OpenToAll(std::initializer_list<std::filesystem::path> devices) {
    using std::filesystem::perms;
    for (const auto& folder : {dir.Path(), dir.Path() / "dosdevices"}) {
      std::filesystem::permissions(folder, perms::owner_all | perms::group_read |
                                               perms::group_exec | perms::others_read |
                                               perms::others_exec);
    }
    for (const auto& device : devices) {
      std::filesystem::permissions(device, perms::owner_read | perms::owner_write |
                                               perms::group_read | perms::group_write |
                                               perms::others_read | perms::others_write);
    }
  }
};

TEST_F(CliTest, PortLayouts_ReadAndDetectAsTheWindowsToolDoes) {
  testing::RunCliPortLayouts(*this);
}

// The early reply wait changes only when each reply is judged, never what is read, wherever the
// option stands after read. The reader answers as a real one does: a little late, its bytes
// coming at the speed of the line.
TEST_F(CliTest, ReadEarlyReplies_PrintsTheSameCardTextAsFixedWaits) {
  const sim::Card card = SampleCard("chinese.card");
  reader.SetFaults({.replyDelay = std::chrono::milliseconds(5), .baud = 9600});
  const std::vector<std::string> reads[] = {{"read", "--port", "3"},
                                            {"read", "--early-replies", "--port", "3"},
                                            {"read", "--port", "3", "--early-replies"}};
  for (const std::vector<std::string>& args : reads) {
    SCOPED_TRACE(::testing::PrintToString(args));
    reader.Lay(card);  // anew: a card read to its end stays silent until laid again
    const ProgramResult result = Cli(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, testing::CardTextOf(card) + "\n");
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(reader.SignalCount(), 3);
}

TEST_F(CliTest, Usage_Exit2WithTheUsage) {
  for (std::vector<std::string> usage :
       {std::vector<std::string>{}, {"read"}, {"read", "3"}, {"detect", "3"}, {"write"}}) {
    const ProgramResult result = Cli(usage);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("usage:"), std::string::npos);
  }
  EXPECT_TRUE(reader.Frames().empty());
}

TEST_F(CliTest, Detect_NoCardOrReaderAboveCom10_Exit1WithMessage) {
  sim::SimulatedReader com12(PortLink(12));
  com12.Lay(SampleCard("goods-receipt.card"));
  const ProgramResult result = Cli({"detect"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "cardwedge-cli: no reader with a card answered on COM1 to COM10 (detect --verbose "
            "tells why, port by port)\n");
  EXPECT_TRUE(com12.Frames().empty());
}

TEST_F(CliTest, DetectVerbose_TellsEachPortsOutcome_APermissionErrorToo) {
  // COM1 missing; COM2 held by another program; COM3's reader without a card; COM4 a plain file;
  // COM5 a device the user may not open; COM6 a reader with a card.
  sim::SimulatedReader com2(PortLink(2));
  SerialControlPosix otherProgram(dir.Path(), clock);
  otherProgram.SetCommPort(2);
  otherProgram.SetPortOpen(true);
  std::ofstream(dir.Path() / "plain-file") << "x";
  std::filesystem::remove(PortLink(4));
  std::filesystem::create_symlink(dir.Path() / "plain-file", PortLink(4));
  std::ofstream(dir.Path() / "forbidden") << "x";
  std::filesystem::permissions(dir.Path() / "forbidden", std::filesystem::perms::none);
  std::filesystem::remove(PortLink(5));
  std::filesystem::create_symlink(dir.Path() / "forbidden", PortLink(5));
  sim::SimulatedReader com6(PortLink(6));
  const sim::Card card = SampleCard("goods-receipt.card");
  com6.Lay(card);
  OpenToAll({com2.DevicePath(), reader.DevicePath(), dir.Path() / "plain-file", com6.DevicePath()});

  const ProgramResult result = testing::RunProgramUnprivileged(Cli(), {"detect", "--verbose"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "6\n");
  const auto device = [this](int n) {
    return "COM" + std::to_string(n) + " (" + PortLink(n).string() + "): ";
  };
  const std::string lines[] = {
      device(1) + "no such device",
      device(2) +
          "device busy: held by another user or the system, for example a modem manager "
          "examining a newly plugged device",
      device(3) + "no card serial came back (no reader, or no card)",
      device(4) + "not a serial device",
      device(5) + "permission denied",
      device(6) + "reader found, card serial " + SerialText(card.serial),
  };
  std::string told;
  for (const std::string& line : lines) told += line + "\n";
  EXPECT_EQ(result.err, told);
}

TEST_F(CliTest, Options_NeverStored_HelpAndVersionAfterEveryCommand_DashTextAfterDoubleDash) {
  const std::string version = std::string("cardwedge-cli ") + CARDWEDGE_VERSION + "\n";
  struct OptionCase {
    std::vector<std::string> args;
    int exitCode;
    std::string outStart;
  };
  const OptionCase cases[] = {
      {{"port", "--help"}, 0, "usage:\n"},
      {{"port", "-h"}, 0, "usage:\n"},
      {{"detect", "--help"}, 0, "usage:\n"},
      {{"--version"}, 0, version},
      {{"read", "--version"}, 0, version},
      {{"detect", "--version"}, 0, version},
      {{"port", "--version"}, 0, version},
      {{"port", "--bogus"}, 2, ""},
      {{"port", "-5"}, 2, ""},
      {{"port", "7", "--verbose"}, 2, ""},
      {{"detect", "--port", "3"}, 2, ""},
      {{"read", "--port"}, 2, ""},
      {{"read", "--port", "3", "-v"}, 2, ""},
      {{"read", "--early-replies"}, 2, ""},
      {{"read", "--early-replies", "--port", "3", "--help"}, 0, "usage:\n"},
      {{"detect", "--early-replies"}, 2, ""},
      {{"port", "--early-replies"}, 2, ""},
      {{"--early-replies", "read", "--port", "3"}, 2, ""},
      {{"-x"}, 2, ""},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ProgramResult result = Cli(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_TRUE(result.out.starts_with(c.outStart)) << result.out;
    if (c.exitCode == 2) {
      EXPECT_EQ(result.out, "");
      EXPECT_NE(result.err.find("usage:"), std::string::npos) << result.err;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "sserver.ini"));
  EXPECT_TRUE(reader.Frames().empty());

  EXPECT_EQ(Cli({"port", "--", "-5"}).exitCode, 0);
  EXPECT_EQ(Cli({"port"}).out, "-5\n");
  // The text after --port is the port text as it stands: -253 keeps the low byte 3, COM3.
  const ProgramResult dashPort = Cli({"read", "--port", "-253"});
  EXPECT_EQ(dashPort.exitCode, 1) << dashPort.err;
  EXPECT_FALSE(reader.Frames().empty());
}

TEST_F(CliTest, Read_KilledMidExchange_TheNextProgramOfAnotherUserOpensThePort) {
  const sim::Card card = SampleCard("goods-receipt.card");
  reader.Lay(card);
  OpenToAll({reader.DevicePath()});
  const pid_t killed = testing::SpawnProcess({Cli().string(), "read", "--port", "3"},
                                             {.outputFile = dir.Path() / "killed.out"});
  // Once the reader has a request, the program holds the port, waiting for the reply.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (reader.Frames().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(killed, SIGKILL);
  int status = 0;
  ::waitpid(killed, &status, 0);
  ASSERT_FALSE(reader.Frames().empty()) << "the program sent no request";
  ASSERT_TRUE(WIFSIGNALED(status));

  UniqueFd outside(::open(reader.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
  int exclusive = -1;
  ASSERT_EQ(::ioctl(outside.Get(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
  outside.Reset();

  const ProgramResult next = testing::RunProgramUnprivileged(Cli(), {"read", "--port", "3"});
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(next.out, testing::CardTextOf(card) + "\n");
}

TEST_F(CliTest, Port_ReadsAndStoresBesideTheProgram) {
  const std::filesystem::path file = dir.Path() / "sserver.ini";
  ProgramResult result = Cli({"port"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "3\n");
  EXPECT_FALSE(std::filesystem::exists(file));

  EXPECT_EQ(Cli({"port", "COM 7"}).exitCode, 0);
  result = Cli({"port"});
  EXPECT_EQ(result.out, "COM 7\n");

  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  result = Cli({"port", "5"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "cardwedge-cli: Unable to write to " + file.string() + "\n");
  EXPECT_EQ(Cli({"port"}).out, "COM 7\n");
  EXPECT_EQ(Cli({"port", "1", "2"}).exitCode, 2);
}

}  // namespace
}  // namespace cardwedge
