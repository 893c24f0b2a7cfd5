#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace vantrel {

// The account session, the hash of the data last pushed and whether the stored session was
// loaded; empty at start. The first account command loads the stored session.
struct AccountState {
    std::mutex session_mutex;
    std::optional<std::string> session;
    std::mutex pushed_hash_mutex;
    std::optional<std::string> pushed_hash;
    std::mutex loaded_mutex;
    bool loaded { false };
};

}
