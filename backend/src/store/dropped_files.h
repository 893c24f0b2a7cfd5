#pragma once

// The local files the user dropped on the window, as the window named them to the page: the
// page may read these and no others, until it starts a new document.

#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace vantrel::store {

class DroppedFiles {
public:
    void hand_out(std::vector<std::string> const& paths);
    void forget_all();
    bool was_handed_out(std::string const& path) const;

private:
    mutable std::mutex m_mutex;
    std::unordered_set<std::string> m_paths;
};

}
