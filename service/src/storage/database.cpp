/*
 * Opens the connections to one database, brings its schema up to date through the first of them,
 * then lends them out. A Lease takes a connection from m_idle, or blocks until one is back, and
 * its destructor returns it. m_mutex guards m_idle, and m_returned wakes one waiter for each
 * connection given back.
 */
#include "storage/database.h"

#include "storage/migrations.h"
#include "storage/postgres_connection.h"
#include "storage/sqlite_connection.h"

namespace vantrel::service {

namespace {

constexpr std::size_t postgres_connections = 16;

}

bool is_postgres_address(std::string const& address)
{
    return address.starts_with("postgresql://") || address.starts_with("postgres://");
}

std::unique_ptr<Database> Database::open(std::string const& address)
{
    std::vector<std::unique_ptr<SqlConnection>> connections;
    DatabaseKind kind = is_postgres_address(address) ? DatabaseKind::Postgres : DatabaseKind::Sqlite;
    if (kind == DatabaseKind::Postgres) {
        for (std::size_t i = 0; i < postgres_connections; ++i)
            connections.push_back(std::make_unique<PostgresConnection>(address));
    } else {
        connections.push_back(std::make_unique<SqliteConnection>(address));
    }
    migrate(*connections.front(), kind);
    return std::unique_ptr<Database>(new Database(kind, std::move(connections)));
}

Database::Database(DatabaseKind kind, std::vector<std::unique_ptr<SqlConnection>> connections)
    : m_kind(kind)
    , m_connection_count(connections.size())
    , m_idle(std::move(connections))
{
}

// Work that already holds a lease must not take a second one on SQLite: it would wait for the
// connection it holds itself.
Database::Lease::Lease(Database& database)
    : database(database)
{
    std::unique_lock lock(database.m_mutex);
    database.m_returned.wait(lock, [&] { return !database.m_idle.empty(); });
    connection = std::move(database.m_idle.back());
    database.m_idle.pop_back();
}

Database::Lease::~Lease()
{
    {
        std::lock_guard lock(database.m_mutex);
        // Does not allocate: m_idle never outgrows the size it started with, so its capacity is
        // enough.
        database.m_idle.push_back(std::move(connection));
    }
    database.m_returned.notify_one();
}

}
