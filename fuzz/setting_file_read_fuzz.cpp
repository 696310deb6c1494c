// Reading the setting file against the reference reading rules: any file content gives the same
// port text as the reference; an empty input stands for no file, which reading must not create.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "oracle.h"
#include "port_setting.h"
#include "reference_setting_file.h"
#include "scratch_folder.h"

namespace cardwedge::fuzz {
namespace {

void CheckRead(std::optional<std::string_view> content) {
  const std::filesystem::path file = ScratchFolder() / kSettingFileName;
  if (content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content->data(), static_cast<std::streamsize>(content->size()));
    if (!out.flush()) Fail("cannot write " + file.string());
  } else {
    std::filesystem::remove(file);
  }

  const std::string read = ReadPortSetting(file);
  const std::string expected = ReferencePortSetting(content);
  if (read != expected) {
    Fail("file " + Hex(content.value_or("(none)")) + " reads as " + Hex(read) + ", reference " +
         Hex(expected));
  }
  if (!content && std::filesystem::exists(file)) Fail("reading created the file");
}

}  // namespace
}  // namespace cardwedge::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<std::string_view> content;
  if (size > 0) content = std::string_view(reinterpret_cast<const char*>(data), size);
  cardwedge::fuzz::CheckRead(content);
  return 0;
}
