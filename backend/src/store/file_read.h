#pragma once

#include "base/result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vantrel::store {

// The whole content of a file; none when it does not exist. Any other failure (no permission,
// a folder in its place) is a failure with the system's text, so that callers can tell an
// absent file from one they must not replace.
Result<std::optional<std::string>> read_whole_file(std::filesystem::path const& path);

}
