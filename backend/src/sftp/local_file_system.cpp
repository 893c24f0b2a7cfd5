/*
 * Runs file operations on this machine through POSIX calls and turns a failed call into a
 * `Failure` with the system's text for it. The functions keep no state between calls and stand
 * alone, except that `local_list` builds on `folder_names`. Descriptors and directory handles sit
 * in owning objects, so an early return closes them too.
 */
#include "sftp/local_file_system.h"

#include "base/utf8.h"
#include "base/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

namespace vantrel::sftp {

namespace {

// The default argument is evaluated at each call, so this has to come right after the failed call,
// before another one can change errno.
Failure os_failure(int error_number = errno)
{
    return fail(os_error_text(error_number));
}

struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

}

std::string os_error_text(int error_number)
{
    return std::generic_category().message(error_number);
}

Result<std::vector<std::string>> folder_names(std::string const& folder)
{
    std::unique_ptr<DIR, DirectoryCloser> directory(opendir(folder.c_str()));
    if (!directory)
        return os_failure();
    std::vector<std::string> names;
    while (dirent* entry = readdir(directory.get())) {
        std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    return names;
}

Result<std::vector<ListedEntry>> local_list(std::string const& folder)
{
    TRY(auto names, folder_names(folder));
    std::vector<ListedEntry> entries;
    entries.reserve(names.size());
    for (auto const& name : names) {
        // The listed name may differ from the one on disk when that is not valid UTF-8, so `lstat`
        // below takes the raw name. An entry whose status cannot be read, for instance one deleted
        // meanwhile, stays listed as '-' with size 0.
        ListedEntry listed { to_utf8_lossy(name), '-', 0 };
        struct stat status;
        if (lstat((folder + "/" + name).c_str(), &status) == 0) {
            listed.size = static_cast<std::uint64_t>(status.st_size);
            if (S_ISDIR(status.st_mode))
                listed.type = 'd';
            else if (S_ISLNK(status.st_mode))
                listed.type = 'l';
        }
        entries.push_back(std::move(listed));
    }
    return entries;
}

// Makes one prefix after the other: "/a/b" gives "" (skipped), "/a" and "/a/b". A doubled or
// trailing slash gives a prefix that ends in '/', which is skipped as well.
Result<Unit> local_make_folders(std::string const& path)
{
    std::string prefix;
    std::size_t position = 0;
    while (position <= path.size()) {
        auto next = path.find('/', position);
        if (next == std::string::npos)
            next = path.size();
        prefix = path.substr(0, next);
        position = next + 1;
        if (prefix.empty() || prefix.back() == '/')
            continue;
        if (::mkdir(prefix.c_str(), 0777) == 0)
            continue;
        // Saved because `stat` may overwrite errno. `stat` follows links, so a link to a folder
        // passes as a folder, while a file in the way fails with EEXIST.
        int const error_number = errno;
        struct stat status;
        if (error_number == EEXIST && ::stat(prefix.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            continue;
        return os_failure(error_number);
    }
    return Unit {};
}

Result<Unit> local_create_file(std::string const& path)
{
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!file.valid())
        return os_failure();
    return Unit {};
}

Result<Unit> local_rename(std::string const& from, std::string const& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return os_failure();
    return Unit {};
}

Result<Unit> local_delete(std::string const& path, EntryKind kind)
{
    if (kind == EntryKind::File) {
        if (::unlink(path.c_str()) != 0)
            return os_failure();
        return Unit {};
    }
    struct stat status;
    // `lstat` looks at the entry itself, which lets the check below see a link instead of its
    // target.
    if (lstat(path.c_str(), &status) != 0)
        return os_failure();
    // A link where a folder is expected goes itself; its target stays.
    if (S_ISLNK(status.st_mode)) {
        if (::unlink(path.c_str()) != 0)
            return os_failure();
        return Unit {};
    }
    if (!S_ISDIR(status.st_mode))
        return os_failure(ENOTDIR);
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error)
        return fail(error.message());
    return Unit {};
}

Result<FileContents> local_read(std::string const& path, std::size_t limit)
{
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        return os_failure();
    FileContents contents;
    constexpr std::size_t piece = 1 << 20;
    // `<=` allows one more read at exactly the limit, to tell a file that ends there from a longer
    // one. With limit 10, a 10-byte file gets a read of 0 and returns whole, while 11 bytes end
    // the loop and set `over_limit`. The bytes returned can exceed the limit by up to one piece.
    while (contents.bytes.size() <= limit) {
        auto const before = contents.bytes.size();
        contents.bytes.resize(before + piece);
        auto const count = ::read(file.get(), contents.bytes.data() + before, piece);
        if (count < 0) {
            if (errno == EINTR) {
                // Drops the room added for this read, or its zero bytes would count as contents.
                contents.bytes.resize(before);
                continue;
            }
            return os_failure();
        }
        contents.bytes.resize(before + static_cast<std::size_t>(count));
        if (count == 0)
            return contents;
    }
    contents.over_limit = true;
    return contents;
}

Result<Unit> local_write(std::string const& path, std::string_view bytes)
{
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.valid())
        return os_failure();
    while (!bytes.empty()) {
        auto const count = ::write(file.get(), bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return os_failure();
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    // Closed by hand to report an error that shows only here; `release` gives up ownership first,
    // so the destructor does not close it again.
    if (::close(file.release()) != 0)
        return os_failure();
    return Unit {};
}

std::optional<std::uint64_t> local_file_size(std::string const& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

}
