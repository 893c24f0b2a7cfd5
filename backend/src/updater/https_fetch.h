#pragma once

// Blocking HTTPS GETs of the updater over libcurl (run on the blocking pool): https only, also
// after redirections, with bounded connect and stall times.

#include "base/result.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vantrel::updater {

struct HttpsOptions {
    // Trusted instead of the system's certificate bundle when set (test servers).
    std::optional<std::filesystem::path> ca_file;
    // Set when the application quits: a fetch under way then ends soon.
    std::atomic<bool> const* abandon { nullptr };
};

// A small document (the manifest): fails past `limit` bytes or on any status but 200.
Result<std::string> fetch_text(std::string const& url, HttpsOptions const& options, std::size_t limit);

struct DownloadProgress {
    // Once, before the first bytes: the announced length, when the server gave one.
    std::function<void(std::optional<std::uint64_t> content_length)> started;
    // The bytes written since the last call.
    std::function<void(std::size_t count)> progress;
};

// Streams the body into `fd`; fails on any status but 200, a body shorter than announced, or
// one longer than `limit` bytes (stopped there, or at once when its announced length is).
Result<Unit> download_to(std::string const& url, int fd, HttpsOptions const& options, DownloadProgress const& events,
    std::uint64_t limit);

}
