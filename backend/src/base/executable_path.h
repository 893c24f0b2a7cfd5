#pragma once

// Where the running executable was started from. Read once, at the first call (made at start):
// after an update has been renamed over it, /proc/self/exe names the old, deleted file.

#include <filesystem>

namespace vantrel {

std::filesystem::path const& executable_path();

}
