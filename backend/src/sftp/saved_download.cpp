/*
 * Saves bytes held in memory as a file that did not exist before. The listed name is cut to its
 * last component, then numbered variants are tried until an exclusive create succeeds, and the
 * path is answered only after the bytes are written and synced.
 */
#include "sftp/saved_download.h"

#include "base/unique_fd.h"
#include "sftp/local_file_system.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::sftp {

namespace {

std::filesystem::path numbered(std::filesystem::path const& first, unsigned number)
{
    if (number == 0)
        return first;
    // The number goes before the last extension only: "a.tar.gz" with 1 gives "a.tar (1).gz", and
    // ".profile", which counts as having no extension, gives ".profile (1)".
    return first.parent_path() / (first.stem().string() + " (" + std::to_string(number) + ")" + first.extension().string());
}

Result<Unit> write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        auto const written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return fail(os_error_text(errno));
        // A write may take fewer bytes than offered, so the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    // The system may report a disk error only at the sync, so a save counts as done only after it.
    if (::fsync(fd) != 0)
        return fail(os_error_text(errno));
    return Unit {};
}

}

std::optional<std::string> local_download_name(std::string_view listed_name)
{
    auto const slash = listed_name.rfind('/');
    auto name = slash == std::string_view::npos ? listed_name : listed_name.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    return std::string(name);
}

Result<std::filesystem::path> save_new_download(std::filesystem::path const& folder, std::string_view listed_name, std::string_view bytes)
{
    auto name = local_download_name(listed_name);
    if (!name)
        return fail(unusable_download_name_text);
    // Only the last level is created: a missing parent fails here.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        return fail(os_error_text(errno));
    auto const first = folder / *name;
    for (unsigned number = 0;; ++number) {
        auto const path = numbered(first, number);
        // O_EXCL with O_NOFOLLOW: neither an existing file nor a link standing there is written through.
        UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file.valid()) {
            // The create itself is the test for a free name, so two saves at once cannot take the
            // same one. Other errors must end the loop, since a further number would not cure
            // them.
            if (errno == EEXIST)
                continue;
            return fail(os_error_text(errno));
        }
        if (auto written = write_all(file.get(), bytes); !written) {
            ::unlink(path.c_str());
            return fail(written.error());
        }
        return path;
    }
}

}
