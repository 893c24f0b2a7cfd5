#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace vantrel::service::testing {

enum class Durability {
    // fsync off: for tests, where a crash of the machine loses nothing of value.
    Relaxed,
    // The server's defaults, for the benchmark.
    Default,
};

// A real PostgreSQL server on 127.0.0.1 in a temporary data folder, started with Debian's
// binaries. As root it runs as the postgres user (the server refuses root).
class PostgresServer {
public:
    explicit PostgresServer(Durability durability);
    ~PostgresServer();
    PostgresServer(PostgresServer const&) = delete;
    PostgresServer& operator=(PostgresServer const&) = delete;

    // The one server of a test process, started on first use.
    static PostgresServer& shared();

    // A new, empty database on the server, as a postgresql:// address.
    std::string new_database();

private:
    std::string address_of(std::string const& database) const;

    std::filesystem::path m_folder;
    std::uint16_t m_port { 0 };
    pid_t m_pid { -1 };
    unsigned m_databases { 0 };
};

}
