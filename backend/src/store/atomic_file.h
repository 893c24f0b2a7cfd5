#pragma once

// Every file the application rewrites goes through here, so that a crash or a kill at any
// moment leaves either the old content or the new one, never a mix or a truncated file.

#include "base/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel::store {

enum class FileMode {
    // 0600: read and write for the owner only, from the moment the file exists.
    OwnerOnly,
    // 0666 less the process's file-creation mask.
    Default,
};

// Replaces the whole content of `path`: a temporary file in the same folder, created with
// the final mode, is written, flushed to disk and renamed over `path`; then the folder is
// flushed. On failure `path` is untouched and the error is the system's text. A symbolic link
// is followed: its target is replaced, in the target's folder, and the link stays. An existing
// file of FileMode::Default keeps its mode.
Result<Unit> write_file_atomically(std::filesystem::path const& path, std::string_view content, FileMode mode);

// Renames a file (or folder) that cannot be read or decoded to "<name>.unreadable-<UTC time>"
// beside it (beside a link's target, for a symbolic link), so that nothing written later replaces it. Never overwrites an existing file.
// Answers the new path; on failure the file stays where it was.
Result<std::filesystem::path> move_aside(std::filesystem::path const& path);

// The first call for a path in this process removes the temporary files that writes of it left
// behind when they were killed before their rename (".<name>.tmp-<16 hex digits>"); later calls
// do nothing. Call only while holding the lock that every writer of `path` holds.
void remove_stale_temporaries(std::filesystem::path const& path);

// move_aside, then one line on standard error that tells the user why and where the file went.
// Fails with "move aside <name>: <system text>".
Result<Unit> keep_aside(std::filesystem::path const& path, std::string const& why);

}
