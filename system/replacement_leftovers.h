#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace cardwedge {

// The names of a file replacement's temporary files, and the rule for what a killed replacement
// left behind, the same on every platform; only whether a replacement still holds a file, and
// how to remove it then, is the platform's.

// "<file name>.saving-<number>", beside `file`.
std::filesystem::path ReplacementTemporary(const std::filesystem::path& file, std::uint32_t number);

// Hands each regular file beside `file` named as one of its replacements' temporary files, and
// only those, to `removeIfUnheld`, which removes it unless a replacement in progress holds it.
void RemoveReplacementLeftovers(
    const std::filesystem::path& file,
    const std::function<void(const std::filesystem::path&)>& removeIfUnheld);

}  // namespace cardwedge
