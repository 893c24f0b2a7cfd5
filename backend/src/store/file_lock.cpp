#include "store/file_lock.h"

#include "base/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vantrel::store {

Result<FileLock> FileLock::acquire(std::filesystem::path const& lock_path)
{
    // Without blocking: a FIFO put in its place must not hang the caller in open().
    UniqueFd file(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!file.valid())
        return fail(std::strerror(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return fail(std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return fail(lock_path.filename().string() + " is not a regular file");
    while (::flock(file.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return fail(std::strerror(errno));
    }
    return FileLock(file.release());
}

FileLock::FileLock(FileLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

FileLock::~FileLock()
{
    // Closing the last descriptor of the open file releases the lock.
    if (m_fd >= 0)
        ::close(m_fd);
}

}
