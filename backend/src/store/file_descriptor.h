#pragma once

#include <unistd.h>
#include <utility>

namespace vantrel::store {

// Owns one open file descriptor and closes it once.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) { }
    ~FileDescriptor() { close(); }
    FileDescriptor(FileDescriptor const&) = delete;
    FileDescriptor& operator=(FileDescriptor const&) = delete;

    int get() const { return m_fd; }
    // Gives up ownership without closing.
    int release() { return std::exchange(m_fd, -1); }
    bool is_open() const { return m_fd >= 0; }

    // Closes now; false (with errno set) when the system reports a failure, which for a
    // written file can be the first sign of lost data.
    bool close()
    {
        if (m_fd < 0)
            return true;
        int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

}
