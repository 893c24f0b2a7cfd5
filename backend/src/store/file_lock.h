#pragma once

// Serialises each read-change-write of a data file across processes (two app instances on one
// data folder) as well as across threads: an exclusive lock on a lock file beside the data
// file. The data file itself cannot carry the lock, since every save renames a new file over it.

#include "base/result.h"

#include <filesystem>

namespace vantrel::store {

class FileLock {
public:
    // Waits until the lock on `lock_path` is ours; the file is created (mode 0600) when absent.
    // Fails with the system's text, or when something other than a regular file is there.
    static Result<FileLock> acquire(std::filesystem::path const& lock_path);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(FileLock const&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : m_fd(fd) { }
    int m_fd;
};

}
