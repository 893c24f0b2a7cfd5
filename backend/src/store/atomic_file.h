#pragma once

// Every file the application rewrites goes through here, so that a crash or a kill at any
// moment leaves either the old content or the new one, never a mix or a truncated file.

#include "base/result.h"

#include <filesystem>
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
// flushed. On failure `path` is untouched and the error is the system's text.
Result<Unit> write_file_atomically(std::filesystem::path const& path, std::string_view content, FileMode mode);

// Renames a file (or folder) that cannot be read or decoded to "<name>.unreadable-<UTC time>"
// beside it, so that nothing written later replaces it. Never overwrites an existing file.
// Answers the new path; on failure the file stays where it was.
Result<std::filesystem::path> move_aside(std::filesystem::path const& path);

}
