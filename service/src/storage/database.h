#pragma once

#include "storage/sql.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantrel::service {

enum class DatabaseKind {
    Sqlite,
    Postgres,
};

// A small pool of connections to one database, lent to blocking work one at a time. SQLite
// gets one connection (it serialises writers anyway); PostgreSQL several.
class Database {
public:
    // Opens the database of an address (a postgresql:// address, else a SQLite file) and
    // brings its schema up to date. Throws SqlError when that fails.
    static std::unique_ptr<Database> open(std::string const& address);

    DatabaseKind kind() const { return m_kind; }
    std::size_t connection_count() const { return m_connection_count; }

    template<typename Work>
    auto with_connection(Work&& work)
    {
        Lease lease(*this);
        return work(*lease.connection);
    }

private:
    Database(DatabaseKind kind, std::vector<std::unique_ptr<SqlConnection>> connections);

    struct Lease {
        explicit Lease(Database& database);
        ~Lease();
        Database& database;
        std::unique_ptr<SqlConnection> connection;
    };

    DatabaseKind m_kind;
    std::size_t m_connection_count;
    std::mutex m_mutex;
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<SqlConnection>> m_idle;
};

bool is_postgres_address(std::string const& address);

}
