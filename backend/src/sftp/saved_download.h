#pragma once

// Bytes that arrived whole in the page (a collaboration guest's download) saved as a new file
// in a folder: under the name a download of the file browser takes, and never over anything
// that is already there.

#include "base/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::sftp {

inline constexpr char const* unusable_download_name_text = "This name cannot be used as a local file name.";

// What follows the listed name's last "/"; none when that leaves "", "." or "..", or holds a NUL.
std::optional<std::string> local_download_name(std::string_view listed_name);

// Creates `folder` when missing, then the first of "name", "name (1).ext", "name (2).ext" ...
// that does not exist, exclusively; answers the file's path. A failed write leaves no file.
Result<std::filesystem::path> save_new_download(std::filesystem::path const& folder, std::string_view listed_name, std::string_view bytes);

}
