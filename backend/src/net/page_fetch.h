#pragma once

// One web page fetched on the page's behalf (the assistant's fetch tool) and read as text.
// The address is checked when each socket is opened, after the name was resolved, so no name,
// numeric form or redirection leads to this machine or its networks. Redirections to the same
// host are followed, each hop checked again; one to another host is handed back unfollowed, for
// the caller to decide.

#include "base/result.h"
#include "net/address_class.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <variant>

namespace vantrel::net {

struct PageFetchLimits {
    std::chrono::milliseconds connect { std::chrono::seconds(10) };
    // For the whole fetch, every redirection included.
    std::chrono::milliseconds total { std::chrono::seconds(20) };
    std::size_t body_bytes { 5 * 1024 * 1024 };
    // Counted in UTF-16 units, as the page counts a text's length.
    std::size_t text_length { 100000 };
    unsigned same_host_redirections { 5 };
};

struct PageText {
    std::string text;
    // The body or its text was longer than the limits and was cut.
    bool truncated { false };
};

struct CrossHostRedirect {
    long status_code { 0 };
    std::string original_url;
    std::string redirect_url;
};

using PageFetchOutcome = std::variant<PageText, CrossHostRedirect>;

struct PageFetchOptions {
    LoopbackAccess loopback { LoopbackAccess::Refused };
    PageFetchLimits limits {};
    // Ends the fetch soon after it becomes true.
    std::atomic<bool> const* abandon { nullptr };
};

// Blocks the calling thread for at most the total limit (and about a second after `abandon`).
Result<PageFetchOutcome> fetch_page(std::string const& url, PageFetchOptions const& options);

}
