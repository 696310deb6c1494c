#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace cardwedge {

// Puts a file with `pieces` as its content, written one after another, in the place of `file`, in
// one step that survives a crash or a power cut: afterwards the file holds either its old content
// or the new, never a part of either. The new content is written into a temporary file beside
// `file`, named "<file name>.saving-<number>", flushed to the disk, and renamed over `file`; the
// rename itself is flushed too. The new file keeps the old one's owner, group and mode as far as
// the caller may set them; a new file gets the platform's defaults.
//
// Temporary files of that name that an earlier replacement left behind (its program was killed
// before the rename) are removed first, unless a replacement still in progress holds them.
//
// `file` must not be a symbolic link: the link itself would be replaced. Raises
// std::system_error, with nothing changed, when the content cannot be written or put in place.
void ReplaceFileContent(const std::filesystem::path& file,
                        std::span<const std::string_view> pieces);

// The whole content of `file`, or nothing when it cannot be read. A replacement in progress never
// makes it fail: on Windows the rename holds the new file with the right to delete it until a
// moment after, and only a read that shares deletion may open the file then.
std::optional<std::string> ReadFileContent(const std::filesystem::path& file);

}  // namespace cardwedge
