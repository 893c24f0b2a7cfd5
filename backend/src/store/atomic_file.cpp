#include "store/atomic_file.h"

#include "base/unique_fd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <random>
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

Result<TemporaryFile> create_temporary_beside(std::filesystem::path const& path, mode_t mode)
{
    auto folder = folder_of(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = folder / ("." + path.filename().string() + ".tmp-" + random_suffix());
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

}

Result<Unit> write_file_atomically(std::filesystem::path const& path, std::string_view content, FileMode mode)
{
    auto temporary = create_temporary_beside(path, mode == FileMode::OwnerOnly ? 0600 : 0666);
    if (!temporary)
        return fail(temporary.error());
    auto installed = fill_and_install(temporary.value(), path, content);
    if (!installed) {
        ::unlink(temporary.value().path.c_str());
        return installed;
    }
    return sync_folder(folder_of(path));
}

Result<std::filesystem::path> move_aside(std::filesystem::path const& path)
{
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

}
