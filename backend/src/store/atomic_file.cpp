#include "store/atomic_file.h"

#include "base/app_log.h"
#include "base/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::store {

namespace {

std::filesystem::path folder_of(std::filesystem::path const& path)
{
    auto parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

std::string random_suffix()
{
    thread_local std::mt19937_64 generator { std::random_device {}() };
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
    return text;
}

Failure system_failure(int error) { return fail(std::strerror(error)); }

// A rename is only durable once the folder that holds the name is on disk too.
Result<Unit> sync_folder(std::filesystem::path const& folder)
{
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return system_failure(errno);
    // Some file systems cannot sync a folder at all; the rename itself has happened.
    if (::fsync(dir.get()) != 0 && errno != EINVAL)
        return system_failure(errno);
    return Unit {};
}

Result<Unit> write_all(int fd, std::string_view content)
{
    while (!content.empty()) {
        ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return system_failure(errno);
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return Unit {};
}

struct TemporaryFile {
    std::filesystem::path path;
    int fd;
};

std::string temporary_prefix(std::filesystem::path const& path) { return "." + path.filename().string() + ".tmp-"; }

bool is_temporary_of(std::string const& name, std::string const& prefix)
{
    if (!name.starts_with(prefix) || name.size() != prefix.size() + 16)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
        [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Result<TemporaryFile> create_temporary_beside(std::filesystem::path const& path, mode_t mode)
{
    auto folder = folder_of(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = folder / (temporary_prefix(path) + random_suffix());
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0)
            return TemporaryFile { candidate, fd };
        if (errno != EEXIST)
            return system_failure(errno);
    }
    return system_failure(EEXIST);
}

Result<Unit> fill_and_install(TemporaryFile const& temporary, std::filesystem::path const& path, std::string_view content)
{
    UniqueFd file(temporary.fd);
    if (auto written = write_all(file.get(), content); !written)
        return written;
    if (::fsync(file.get()) != 0)
        return system_failure(errno);
    if (!file.close())
        return system_failure(errno);
    if (::rename(temporary.path.c_str(), path.c_str()) != 0)
        return system_failure(errno);
    return Unit {};
}

int rename_without_replacing(std::filesystem::path const& from, std::filesystem::path const& to)
{
    int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (result == 0 || errno != EINVAL)
        return result;
    // File systems without the no-replace flag: look first, then rename.
    struct stat existing;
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
        current = target.is_absolute() ? target : folder_of(current) / target;
    }
    return system_failure(ELOOP);
}

// An existing file keeps its mode; a new one gets 0666 less the file-creation mask.
std::optional<mode_t> kept_mode(std::filesystem::path const& target, FileMode mode)
{
    if (mode == FileMode::OwnerOnly)
        return 0600;
    struct stat info;
    if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return info.st_mode & 07777;
    return std::nullopt;
}

}

Result<Unit> write_file_atomically(std::filesystem::path const& path, std::string_view content, FileMode mode)
{
    auto target = final_target(path);
    if (!target)
        return fail(target.error());
    auto const keep = kept_mode(target.value(), mode);
    auto temporary = create_temporary_beside(target.value(), keep.value_or(0666));
    if (!temporary)
        return fail(temporary.error());
    // The creation mask would narrow a kept mode.
    if (keep && ::fchmod(temporary.value().fd, *keep) != 0) {
        int error = errno;
        ::close(temporary.value().fd);
        ::unlink(temporary.value().path.c_str());
        return system_failure(error);
    }
    auto installed = fill_and_install(temporary.value(), target.value(), content);
    if (!installed) {
        ::unlink(temporary.value().path.c_str());
        return installed;
    }
    return sync_folder(folder_of(target.value()));
}

Result<std::filesystem::path> move_aside(std::filesystem::path const& link_or_file)
{
    auto resolved = final_target(link_or_file);
    if (!resolved)
        return fail(resolved.error());
    auto const& path = resolved.value();
    auto base = path.string() + ".unreadable-" + utc_timestamp();
    for (int attempt = 1; attempt < 1000; ++attempt) {
        auto target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (rename_without_replacing(path, target) == 0) {
            if (auto synced = sync_folder(folder_of(path)); !synced)
                return fail(synced.error());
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
        std::lock_guard guard(lock);
        if (!cleaned.insert(path).second)
            return;
    }
    auto target = final_target(path);
    if (!target)
        return;
    auto const prefix = temporary_prefix(target.value());
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator(folder_of(target.value()), error)) {
        if (is_temporary_of(entry.path().filename().string(), prefix) && entry.is_regular_file(error))
            ::unlink(entry.path().c_str());
    }
}

Result<Unit> keep_aside(std::filesystem::path const& path, std::string const& why)
{
    auto kept = move_aside(path);
    if (!kept)
        return fail("move aside " + path.filename().string() + ": " + kept.error());
    log_warn("store: " + path.filename().string() + " could not be used (" + why + "); kept as " + kept.value().string());
    std::fprintf(stderr, "vantrel: %s could not be used (%s); kept as %s\n", path.filename().c_str(), why.c_str(),
        kept.value().c_str());
    return Unit {};
}

}
