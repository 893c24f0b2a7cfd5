/*
 * Puts a new file in place of a target in three stages: beside() creates a temporary file next to
 * it, the caller writes through fd(), and install() sets the mode, flushes and renames. The object
 * owns both the descriptor and the file's name until install() succeeds; a move hands that duty
 * on.
 */
#include "updater/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace vantrel::updater {

namespace {

std::string install_failure(std::string const& what)
{
    return "cannot install the update: " + what;
}

}

Result<StagedFile> StagedFile::beside(std::filesystem::path const& target)
{
    auto const folder = target.parent_path();
    // mkostemp overwrites the six X characters in place, so `name` must be writable and afterwards
    // holds the real path.
    std::string name = (folder / ("." + target.filename().string() + ".update-XXXXXX")).string();
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        int const error = errno;
        if (error == EACCES || error == EPERM || error == EROFS)
            return fail(install_failure("the folder " + folder.string() + " is not writable"));
        return fail(install_failure("cannot create a file in " + folder.string() + ": " + std::strerror(error)));
    }
    return StagedFile(target, name, UniqueFd(fd));
}

StagedFile::StagedFile(std::filesystem::path target, std::filesystem::path path, UniqueFd fd)
    : m_target(std::move(target))
    , m_path(std::move(path))
    , m_fd(std::move(fd))
{
}

// The moved-from object counts as installed, or its destructor would delete the file that this one
// now owns.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : m_target(std::move(other.m_target))
    , m_path(std::move(other.m_path))
    , m_fd(std::move(other.m_fd))
    , m_installed(std::exchange(other.m_installed, true))
{
}

StagedFile::~StagedFile()
{
    if (m_installed)
        return;
    m_fd.reset();
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
}

Result<Unit> StagedFile::install()
{
    struct stat target_status {};
    // mkostemp creates the file without execute permission; 0755 serves when the target cannot be
    // examined.
    mode_t const mode = ::stat(m_target.c_str(), &target_status) == 0 ? (target_status.st_mode & 07777) : 0755;
    // Data is flushed before the rename, so a crash cannot leave the target's name on unwritten
    // contents.
    if (::fchmod(m_fd.get(), mode) != 0 || ::fsync(m_fd.get()) != 0 || !m_fd.close())
        return fail(install_failure(std::string("cannot write ") + m_path.string() + ": " + std::strerror(errno)));
    if (::rename(m_path.c_str(), m_target.c_str()) != 0)
        return fail(install_failure("cannot replace " + m_target.string() + ": " + std::strerror(errno)));
    m_installed = true;
    // The rename itself must survive a crash too.
    UniqueFd folder(::open(m_target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid())
        ::fsync(folder.get());
    return Unit {};
}

}
