// cardwedge-cli.exe of the Windows build under Wine: the Win32 serial backend against simulated
// readers on pseudo-terminals that Wine's dosdevices map to COM ports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "file_text.h"
#include "simulated_port.h"
#include "wine_prefix.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;
using testing::CardTextOf;
using testing::ProgramResult;
using testing::SampleCard;
using testing::WinePrefix;
using testing::WineProcess;

class CliWineTest : public ::testing::Test {
 protected:
  ProgramResult Cli(const std::vector<std::string>& args) { return wine.Run(cli, args); }

  WinePrefix wine;
  std::filesystem::path cli = wine.Install(testing::TestedArchitecture().Cli());
};

TEST_F(CliWineTest, Read_CardOnCom3_PrintsItsBytesUnchangedAndANewline) {
  struct CardCase {
    const char* name;
    sim::Card card;
    bool earlyReplies = false;
  };
  const CardCase cases[] = {
      {"chinese", SampleCard("chinese.card")},
      // Bytes a text-mode stream would change: line feed, carriage return, end of file.
      {"line breaks", sim::ParseCard("serial 01020304\nblock 8 hex 41 0A 42 0D 0A 1A 43\n")},
      // Writes a frame at once and waits on the port for the reply's bytes as they cross the line.
      {"early replies at 9600 baud", SampleCard("goods-receipt.card"), true},
  };
  for (const CardCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimulatedReader reader(wine.PortLink(3));
    reader.Lay(c.card);
    if (c.earlyReplies) reader.SetFaults({.baud = 9600});
    std::vector<std::string> args = {"read", "--port", "3"};
    if (c.earlyReplies) args.push_back("--early-replies");
    const ProgramResult result = Cli(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, CardTextOf(c.card) + "\n");
    EXPECT_EQ(reader.SignalCount(), 1);
  }
}

TEST_F(CliWineTest, Read_NothingOrError_ExitCodeAndMessage) {
  sim::SimulatedReader noCard(wine.PortLink(3));
  sim::SimulatedReader vanishing(wine.PortLink(6));
  vanishing.Lay(SampleCard("chinese.card"));
  vanishing.SetFaults({.vanishAfterFrames = 3});
  struct ReadCase {
    const char* port;
    int exitCode;
    std::string errStart;
  };
  const ReadCase cases[] = {
      {"3", 1, ""},
      {"4", 2, "cardwedge-cli: COM4 (\\\\.\\COM4): no such device\n"},
      {"0", 2, "cardwedge-cli: COM0: invalid port number\n"},
      // The rest of the message is the system's text.
      {"6", 2, "cardwedge-cli: COM6 (\\\\.\\COM6): device vanished ("},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.port);
    const ProgramResult result = Cli({"read", "--port", c.port});
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, ::testing::StartsWith(c.errStart));
  }
  EXPECT_FALSE(noCard.Frames().empty());  // the requests reached the reader
  EXPECT_EQ(noCard.SignalCount(), 0);
}

TEST_F(CliWineTest, Detect_SkipsSilentAndCardlessPorts_FindsTheReaderOnCom5) {
  testing::SilentTerminal silent;
  wine.MapPort(2, silent.DevicePath());
  sim::SimulatedReader noCard(wine.PortLink(3));
  sim::SimulatedReader com5(wine.PortLink(5));
  com5.Lay(SampleCard("goods-receipt.card"));

  const ProgramResult result = Cli({"detect"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "5\n");
  EXPECT_EQ(noCard.Frames().size(), 2u);  // two probes of the reader without a card
  EXPECT_EQ(com5.Frames().size(), 1u);
}

TEST_F(CliWineTest, Port_StoredInSserverIniBesideTheProgram_EvenInAChineseFolder) {
  // A folder name outside every ANSI code page but the Chinese one: the program must find its
  // folder as wide text.
  const std::filesystem::path folder = cli.parent_path() / u8"读卡器 程序";
  std::filesystem::create_directory(folder);
  std::filesystem::copy_file(cli, folder / cli.filename());
  cli = folder / cli.filename();
  const std::filesystem::path file = folder / "sserver.ini";
  EXPECT_EQ(Cli({"port"}).out, "3\n");

  const ProgramResult stored = Cli({"port", "7"});
  EXPECT_EQ(stored.exitCode, 0) << stored.err;
  std::ifstream content(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << content.rdbuf();
  EXPECT_EQ(bytes.str(), "[server]\r\nport=7\r\n");
  EXPECT_EQ(Cli({"port"}).out, "7\n");
}

// What a killed save left beside the file goes with the next save; other names stay.
TEST_F(CliWineTest, Port_LeftoverOfAKilledSave_RemovedByTheNextSave) {
  const std::filesystem::path folder = cli.parent_path();
  testing::WriteFileText(folder / "sserver.ini.saving-12345", "[server]\r\nport=");
  testing::WriteFileText(folder / "sserver.ini.saving-notes", "not a save's");

  const ProgramResult stored = Cli({"port", "7"});
  EXPECT_EQ(stored.exitCode, 0) << stored.err;
  EXPECT_EQ(testing::FileText(folder / "sserver.ini"), "[server]\r\nport=7\r\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "sserver.ini.saving-12345"));
  EXPECT_TRUE(std::filesystem::exists(folder / "sserver.ini.saving-notes"));
}

// Saves started together on one file: each one's temporary file stays its own while the others
// remove leftovers beside it and while they read the file, so that every save succeeds and the last
// rename decides the content. Each start under Wine costs about a second: few rounds.
TEST_F(CliWineTest, ConcurrentSaves_EverySaveSucceeds_FileIsOneOfTheVersions) {
  struct RoundsCase {
    int savers;
    int rounds;
  };
  const RoundsCase cases[] = {{2, 15}, {4, 10}};
  const std::filesystem::path folder = cli.parent_path();
  const auto withPort = [](const std::string& port) {
    return "; warehouse 3\r\n[server]\r\nport=" + port + "\r\n[other]\r\nkey=x\r\n";
  };
  for (const RoundsCase& c : cases) {
    std::vector<std::string> ports, versions;
    for (int saver = 1; saver <= c.savers; ++saver) {
      ports.push_back(std::to_string(111 * saver));
      versions.push_back(withPort(ports.back()));
    }
    for (int round = 0; round < c.rounds; ++round) {
      SCOPED_TRACE(std::to_string(c.savers) + " savers at once, round " + std::to_string(round));
      std::ofstream(folder / "sserver.ini", std::ios::binary | std::ios::trunc) << withPort("4");
      std::vector<std::unique_ptr<WineProcess>> savers;
      for (const std::string& port : ports) savers.push_back(wine.Start(cli, {"port", port}));
      for (std::size_t i = 0; i < savers.size(); ++i) {
        const ProgramResult result = savers[i]->Wait(60s);
        EXPECT_EQ(result.exitCode, 0) << "port " << ports[i] << ": " << result.err;
      }
      EXPECT_THAT(testing::FileText(folder / "sserver.ini"), ::testing::AnyOfArray(versions));
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("sserver.ini.saving-"))
            << entry.path();
      }
    }
  }
}

}  // namespace
}  // namespace cardwedge
