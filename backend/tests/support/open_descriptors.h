#pragma once

// Counts the descriptors this process holds, to catch ones that are never closed.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <thread>

namespace vantrel::testing {

inline std::size_t open_descriptor_count()
{
    auto const entries = std::filesystem::directory_iterator("/proc/self/fd");
    // Less the one the iterator itself holds.
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries))) - 1;
}

// Descriptors are closed when the last holder of a connection lets go, which may be a moment
// after a reply: waits until at most `limit` are open or `patience` passes; answers the count.
inline std::size_t open_descriptors_settling_at(std::size_t limit, std::chrono::milliseconds patience = std::chrono::seconds(10))
{
    auto const deadline = std::chrono::steady_clock::now() + patience;
    auto count = open_descriptor_count();
    while (count > limit && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        count = open_descriptor_count();
    }
    return count;
}

}
