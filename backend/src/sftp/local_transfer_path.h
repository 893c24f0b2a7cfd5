#pragma once

// Transfers touch the local disk only inside the user's home folder or the system temporary
// folder. The check hands back the path in its resolved form, and the transfer works on that
// form: a link or ".." that the check saw through cannot lead elsewhere afterwards.

#include "base/result.h"
#include "store/staged_file.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace vantrel::sftp {

inline constexpr char const* outside_allowed_folders_text = "Local path must be within the home directory or system temp";

// What a link as the path's last name stands for: what it leads to (a file an upload reads), or
// only itself (the name a download writes, which must never reach through it).
enum class LastLink {
    Follow,
    Keep,
};

// The canonical form of the path, or of its deepest existing ancestor followed by the rest;
// with `LastLink::Keep` the folder's, followed by the last name as given.
// "Invalid local path" for an empty path or one with a NUL character.
Result<std::filesystem::path> validate_local_transfer_path(std::string_view path, LastLink);

// The path a download writes: `path` itself when nothing or a regular file stands there, else
// (a link, a folder, a pipe) the first unused "name (n).ext" beside it.
std::filesystem::path download_target_path(std::filesystem::path const& path);

// The Downloads folder of the home folder, in canonical form; nothing without a home folder.
std::optional<std::filesystem::path> downloads_folder();

// The file a download or a local copy writes: staged beside `target` with the permission bits
// of an existing target, else 0666 less the file-creation mask. A transfer that fails leaves an
// existing file as it was and no partial file behind. The Downloads folder, where the panel
// downloads, is created first when `target` lies directly in it and it is missing.
Result<store::StagedFile> create_local_target(std::filesystem::path const& target);

}
