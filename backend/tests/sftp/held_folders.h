#pragma once

// A FUSE file system served by the test process itself, for a disk that has gone slow: its
// root holds the empty folders "folder-0" .. "folder-<count - 1>". The first opening of each
// folder answers at once; every later one waits until `release`. Mounting needs root.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vantrel::testing {

class HeldFolders {
public:
    HeldFolders(std::filesystem::path mount_point, std::size_t count);
    ~HeldFolders();
    HeldFolders(HeldFolders const&) = delete;
    HeldFolders& operator=(HeldFolders const&) = delete;

    // False where FUSE cannot be mounted (no root, no /dev/fuse).
    bool mounted() const { return m_mounted; }
    std::filesystem::path folder(std::size_t index) const;
    // Waits (bounded) until at least `held` openings wait.
    bool wait_until_held(std::size_t held);
    // Answers the openings that wait, and every later one at once.
    void release();

private:
    void serve();
    void answer(std::uint64_t unique, int error, void const* payload, std::size_t size);
    void handle(std::vector<char> const& request);

    std::filesystem::path m_mount_point;
    std::size_t m_count;
    int m_device { -1 };
    bool m_mounted { false };
    std::atomic<bool> m_stopping { false };
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::uint64_t, std::size_t> m_openings;
    std::vector<std::uint64_t> m_held;
    bool m_released { false };
    std::thread m_server;
};

}
