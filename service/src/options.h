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
    // Open connections of one client address; past it a new one takes the place of one that
    // waits idle for a request, or is closed at once.
    std::size_t connections_per_address = 128;
    // Descriptors kept for the database, the outbox and the runtime: the rest may hold
    // connections.
    std::size_t reserved_descriptors = 64;
    std::size_t registrations_per_address = 10;
    std::chrono::milliseconds registration_window { std::chrono::hours(1) };
    // Failed sign-ins per account name and client address, and per account name from anywhere.
    std::size_t sign_in_failures_per_address = 10;
    std::size_t sign_in_failures_per_name = 100;
    std::chrono::milliseconds sign_in_failure_window { std::chrono::minutes(15) };
    // Registrations and password changes hash on their own threads, so that a flood of them
    // leaves the sign-ins' threads free.
    unsigned password_hashing_threads = 2;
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
