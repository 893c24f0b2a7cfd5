#pragma once

#include "base/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::service {

// The service's fixed limits; tests and the benchmark change some of them.
struct ServiceLimits {
    std::size_t max_frame_bytes = 512 * 1024;
    std::size_t frames_per_second = 120;
    std::size_t connections_per_account = 5;
    std::chrono::milliseconds auth_timeout { 5000 };
    std::chrono::milliseconds room_lifetime { std::chrono::hours(24) };
    std::chrono::milliseconds room_sweep_interval { 1000 };
    // A peer that stops reading loses its connection instead of growing the service's memory.
    std::size_t max_queued_bytes = 64 * 1024 * 1024;
    std::size_t max_body_bytes = 16 * 1024 * 1024;
};

struct ServiceOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 8787;
    // Routes answer under this prefix and at the bare root alike.
    std::string prefix = "/account-api";
    // A file name for SQLite, or a postgresql:// address.
    std::string database = "account-service.db";
    std::string outbox = "account-outbox.jsonl";
    unsigned threads = 0;
    // One line per request (method, route, status, time); never bodies, queries or tokens.
    bool log_requests = true;
    ServiceLimits limits;
};

std::string usage_text();

// Sets wants_help on --help, and then reads no further.
Result<ServiceOptions> parse_command_line(std::vector<std::string> const& arguments, bool& wants_help);

}
