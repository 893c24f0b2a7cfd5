/*
 * Replaces files by writing a staged temporary beside the target and renaming it into place, and
 * renames unusable files out of the way. Both first resolve symbolic links, so the folder worked
 * in is the real file's own. The writer and the cleanup of leftovers share one description of the
 * temporary's name and must keep agreeing on it. Cleanup runs at most once per path in a process,
 * tracked by a static set under a mutex.
 */
#include "store/atomic_file.h"

#include "base/app_log.h"
#include "store/staged_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::store {

namespace {

std::filesystem::path containing_folder(std::filesystem::path const& path)
{
    // A bare name such as "hosts.json" has an empty parent, which cannot be opened as a folder, so
    // it becomes ".".
    auto parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

Failure system_failure(int error) { return fail(std::strerror(error)); }

// ".<name>.tmp-<16 hex digits>": the name remove_stale_temporaries looks for.
StagedFileForm rewrite_form(mode_t creation_mode, std::optional<mode_t> exact_mode)
{
    return StagedFileForm { ".tmp-", "", creation_mode, exact_mode, nullptr };
}

int rename_without_replacing(std::filesystem::path const& from, std::filesystem::path const& to)
{
    int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    // EINVAL is how the kernel reports a file system that lacks the flag; any other failure goes
    // to the caller with errno intact.
    if (result == 0 || errno != EINVAL)
        return result;
    // File systems without the no-replace flag: look first, then rename.
    struct stat existing;
    // lstat also sees a dangling link, and EEXIST makes move_aside try its next name just as the
    // flag would.
    if (::lstat(to.c_str(), &existing) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

std::string utc_timestamp()
{
    std::time_t now = std::time(nullptr);
    std::tm parts {};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

// The file a name stands for once symbolic links are followed (a relative target counts from
// the link's folder), so that a rewrite replaces the target in its own folder and the user's
// link stays. A name that does not exist stands for itself.
Result<std::filesystem::path> final_target(std::filesystem::path const& path)
{
    auto current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info;
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::error_code error;
        auto target = std::filesystem::read_symlink(current, error);
        if (error)
            return fail(error.message());
        // A link /a/link holding ../b/f gives /a/../b/f; the path is not normalised here.
        current = target.is_absolute() ? target : containing_folder(current) / target;
    }
    return system_failure(ELOOP);
}

// An existing file keeps its mode; a new one gets 0666 less the file-creation mask.
std::optional<mode_t> kept_mode(std::filesystem::path const& target, FileMode mode)
{
    if (mode == FileMode::OwnerOnly)
        return 0600;
    return regular_file_mode(target);
}

}

Result<Unit> write_file_atomically(std::filesystem::path const& path, std::string_view content, FileMode mode)
{
    TRY(auto target, final_target(path));
    // An existing file of mode 0640 is staged with 0640 as both creation and exact mode; a new
    // default one gets 0666 and no exact mode, which leaves the mask in force.
    auto const keep = kept_mode(target, mode);
    TRY(auto file, StagedFile::create(target, rewrite_form(keep.value_or(0666), keep)));
    std::string_view const pieces[] = { content };
    TRY_OK(file.write(pieces));
    TRY_OK(file.commit());
    // The rename is a change to the folder, so a crash could still undo it until the folder is
    // flushed.
    return sync_folder_of(target);
}

Result<std::filesystem::path> move_aside(std::filesystem::path const& link_or_file)
{
    TRY(auto resolved, final_target(link_or_file));
    auto const& path = resolved;
    auto base = path.string() + ".unreadable-" + utc_timestamp();
    // Two moves in one second would share a name, so later attempts append -2, -3 and so on up to
    // -999; only a taken name is retried.
    for (int attempt = 1; attempt < 1000; ++attempt) {
        auto target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (rename_without_replacing(path, target) == 0) {
            TRY_OK(sync_folder_of(path));
            return std::filesystem::path(target);
        }
        if (errno != EEXIST)
            return system_failure(errno);
    }
    return system_failure(EEXIST);
}

void remove_stale_temporaries(std::filesystem::path const& path)
{
    static std::mutex lock;
    static std::set<std::filesystem::path> cleaned;
    {
        // The path is recorded before the scan, so a scan that fails is not repeated; the mutex
        // covers only the set.
        std::lock_guard guard(lock);
        if (!cleaned.insert(path).second)
            return;
    }
    auto target = final_target(path);
    if (!target)
        return;
    auto const form = rewrite_form(0, std::nullopt);
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator(containing_folder(target.value()), error)) {
        if (is_staged_name_of(entry.path().filename().string(), target.value(), form) && entry.is_regular_file(error))
            ::unlink(entry.path().c_str());
    }
}

Result<Unit> keep_aside(std::filesystem::path const& path, std::string const& why)
{
    auto kept = move_aside(path);
    // update_hosts stops on this failure before it writes, so the unusable file stays in place.
    if (!kept)
        return fail("move aside " + path.filename().string() + ": " + kept.error());
    log_warn("store: " + path.filename().string() + " could not be used (" + why + "); kept as " + kept.value().string());
    std::fprintf(stderr, "vantrel: %s could not be used (%s); kept as %s\n", path.filename().c_str(), why.c_str(),
        kept.value().c_str());
    return Unit {};
}

}
