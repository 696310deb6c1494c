#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>

namespace cardwedge {

// The program's diagnostic lines in a file, kept small: once the file would grow past `limit`
// bytes it is moved to "<name>.old", replacing the one there, and begun anew, so that at most
// about twice the limit is kept. For the Windows program, whose standard error reaches nobody when
// it is started from a shortcut; its lines end in CR LF, as Notepad wants them. Each line also
// goes to `echo` where given (standard error, for a console it was started from). A file that
// cannot be written loses its lines, never the program. Used from one thread.
class BoundedLogFile {
 public:
  BoundedLogFile(std::filesystem::path path, std::uintmax_t limit, std::ostream* echo = nullptr);
  ~BoundedLogFile();
  BoundedLogFile(const BoundedLogFile&) = delete;
  BoundedLogFile& operator=(const BoundedLogFile&) = delete;

  // Where the lines are written, one at each '\n'.
  std::ostream& Stream() { return *stream_; }

 private:
  class LineBuffer;
  std::unique_ptr<LineBuffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
};

}  // namespace cardwedge
