/*
 * Reads a file through to its end in 64 KiB pieces, keeping an absent file distinct from a failed
 * read.
 */
#include "store/file_read.h"

#include "base/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vantrel::store {

Result<std::optional<std::string>> read_whole_file(std::filesystem::path const& path)
{
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        if (errno == ENOENT)
            return std::optional<std::string>();
        return fail(std::strerror(errno));
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            // A signal came before any byte was read, so nothing is lost by reading again.
            if (errno == EINTR)
                continue;
            return fail(std::strerror(errno));
        }
        if (count == 0)
            break;
        // A read may return less than the buffer holds; only a count of zero means the end.
        content.append(buffer, static_cast<std::size_t>(count));
    }
    return std::optional<std::string>(std::move(content));
}

}
