#pragma once

#include <filesystem>

#include "reader_operations.h"
#include "setting_file.h"

namespace cardwedge {

// How the window's exchanges await the reader's replies: key "replies" in section "reader" of the
// setting file (see ReadSetting). "early", in any case, gives ReplyWait::kEarly; anything else, or
// a missing file, section or key, keeps the fixed waits. Never raises, never creates the file.
ReplyWait ReadReplyWaitSetting(const std::filesystem::path& file);

}  // namespace cardwedge
