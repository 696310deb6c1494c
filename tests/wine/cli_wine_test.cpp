// cardwedge-cli.exe of the Windows build under Wine: the Win32 serial backend against simulated
// readers on pseudo-terminals that Wine's dosdevices map to COM ports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli_port_layouts.h"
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

// Runs the table of port layouts that the native tool runs too.
class CliWineTest : public ::testing::Test, public testing::CliRunner {
 protected:
  ProgramResult Cli(const std::vector<std::string>& args) { return wine.Run(cli, args); }

  std::filesystem::path PortLink(int port) const override { return wine.PortLink(port); }
  void MapPort(int port, const std::filesystem::path& device) override {
    wine.MapPort(port, device);
  }
  void UnmapAllPorts() override { wine.UnmapAllPorts(); }
  ProgramResult Run(const std::vector<std::string>& args) override { return Cli(args); }
  std::string DeviceName(int port) const override {
    const std::string name = "COM" + std::to_string(port);
    return name + " (\\\\.\\" + name + ")";
  }

  WinePrefix wine;
  std::filesystem::path cli = wine.Install(testing::TestedArchitecture().Cli());
};

TEST_F(CliWineTest, PortLayouts_ReadAndDetectAsTheLinuxToolDoes) {
  testing::RunCliPortLayouts(*this);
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
