#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace cardwedge::testing {

// A file's bytes as they are; "" for a file that cannot be read.
inline std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes the bytes as they are, replacing the file.
inline void WriteFileText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace cardwedge::testing
