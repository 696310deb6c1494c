/*
 * Collects characters into lines and appends each finished line to a file, moving the file aside
 * first when the line would take it past the limit. The stream has no buffer area of its own, so
 * each character arrives through overflow, and a newline triggers the write.
 */
#include "bounded_log_file.h"

#include <fstream>
#include <streambuf>
#include <string>
#include <system_error>

namespace cardwedge {

class BoundedLogFile::LineBuffer final : public std::streambuf {
 public:
  LineBuffer(std::filesystem::path path, std::uintmax_t limit, std::ostream* echo)
      : path_(std::move(path)), limit_(limit), echo_(echo) {}

 protected:
  int_type overflow(int_type character) override {
    if (traits_type::eq_int_type(character, traits_type::eof())) return traits_type::not_eof(0);
    if (traits_type::to_char_type(character) == '\n') {
      WriteLine();
    } else {
      line_ += traits_type::to_char_type(character);
    }
    return character;
  }

 private:
  void WriteLine() {
    if (echo_ != nullptr) *echo_ << line_ << std::endl;
    const std::string bytes = line_ + "\r\n";
    line_.clear();
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path_, error);
    // With a limit of 100 and 90 bytes in the file, a line of 8 characters still fits, as CR LF
    // makes it 10; one of 9 moves the file. A file whose size cannot be read, such as a missing
    // one, is not moved.
    if (!error && size + bytes.size() > limit_) {
      std::filesystem::path old = path_;
      old += ".old";
      std::filesystem::remove(old, error);
      std::filesystem::rename(path_, old, error);
    }
    // Opened and closed for each line, so no open handle stands in the way of the next rename.
    std::ofstream(path_, std::ios::binary | std::ios::app) << bytes;
  }

  std::filesystem::path path_;
  std::uintmax_t limit_;
  std::ostream* echo_;
  std::string line_;
};

BoundedLogFile::BoundedLogFile(std::filesystem::path path, std::uintmax_t limit, std::ostream* echo)
    : buffer_(std::make_unique<LineBuffer>(std::move(path), limit, echo)),
      stream_(std::make_unique<std::ostream>(buffer_.get())) {}

BoundedLogFile::~BoundedLogFile() = default;

}  // namespace cardwedge
