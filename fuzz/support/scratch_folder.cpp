#include "scratch_folder.h"

#include <stdlib.h>

#include <string>
#include <system_error>

#include "oracle.h"

namespace cardwedge::fuzz {
namespace {

class Folder {
 public:
  Folder() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string name = (base / "cardwedge-fuzz-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) Fail("no scratch folder in " + base.string());
    path_ = name;
  }
  ~Folder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

const std::filesystem::path& ScratchFolder() {
  static const Folder folder;
  return folder.Path();
}

}  // namespace cardwedge::fuzz
