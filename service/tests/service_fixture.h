#pragma once

#include "clock.h"
#include "options.h"
#include "service.h"
#include "storage/database.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vantrel::service::testing {

std::string kind_name(DatabaseKind kind);

// Short time-outs so that tests wait on events, not on the real limits.
ServiceLimits test_limits();

// A real service on 127.0.0.1 (a free port) in this process, on a fresh SQLite file or a fresh
// database of the shared PostgreSQL server, with its outbox file and a clock tests can move.
class TestService {
public:
    explicit TestService(DatabaseKind kind, ServiceLimits limits = test_limits(), bool log_requests = false);
    ~TestService();

    std::uint16_t port() const { return m_port; }
    Clock& clock() { return m_clock; }
    // The code of the last verification mail to that address, from the outbox file.
    std::string last_code_for(std::string const& email) const;

private:
    std::filesystem::path m_folder;
    Clock m_clock;
    std::unique_ptr<Service> m_service;
    std::uint16_t m_port { 0 };
};

}
