#pragma once

// The local branch of the file commands: the file system of this machine, for sessions of
// the built-in local host. Failures carry the operating system's own text.

#include "base/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::sftp {

// The operating system's text for an error number ("No such file or directory").
std::string os_error_text(int error_number);

struct ListedEntry {
    std::string name;
    // 'd' folder, 'l' symbolic link, '-' anything else.
    char type;
    std::uint64_t size;
};

// A whole file, or its first bytes once it held more than the limit.
struct FileContents {
    std::string bytes;
    bool over_limit { false };
};

// The names in a folder, without "." and "..", in the order the file system gives them.
Result<std::vector<std::string>> folder_names(std::string const& folder);

Result<std::vector<ListedEntry>> local_list(std::string const& folder);
// The folder with every missing parent; an existing folder is no failure.
Result<Unit> local_make_folders(std::string const& path);
// Creates an empty file, or leaves an existing one as it is.
Result<Unit> local_create_file(std::string const& path);
Result<Unit> local_rename(std::string const& from, std::string const& to);
enum class EntryKind { File, FolderTree };
// A folder tree is removed without following any link inside it.
Result<Unit> local_delete(std::string const& path, EntryKind);
// Reads from the start; stops once more than `limit` bytes have come.
Result<FileContents> local_read(std::string const& path, std::size_t limit);
// Replaces the file's contents, creating it when missing.
Result<Unit> local_write(std::string const& path, std::string_view bytes);
// The size that the file's status reports, following links; nothing when it cannot be read.
std::optional<std::uint64_t> local_file_size(std::string const& path);

}
