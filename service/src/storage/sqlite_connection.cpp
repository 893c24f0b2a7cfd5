/*
 * Runs SQL on one SQLite file through statements that are prepared once and kept. query looks up
 * the statement, binds the parameters by name, steps through the rows and copies them out as text,
 * then resets the statement for its next use. Scripts go through sqlite3_exec instead and are not
 * kept. The connection has no locking of its own, so one thread at a time may use it.
 */
#include "storage/sqlite_connection.h"

#include <sqlite3.h>

namespace vantrel::service {

SqliteConnection::SqliteConnection(std::string const& path)
{
    // NOMUTEX leaves out SQLite's own lock around the connection; the Lease in Database keeps two
    // threads from sharing it.
    int code = sqlite3_open_v2(path.c_str(), &m_database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        // The handle is null only when SQLite had no memory for it. Otherwise even a failed open
        // leaves one that holds the message and must be closed.
        std::string message = m_database ? sqlite3_errmsg(m_database) : sqlite3_errstr(code);
        sqlite3_close(m_database);
        throw SqlError(SqlFault::Other, "cannot open " + path + ": " + message);
    }
    // Without extended codes each broken constraint is reported as plain SQLITE_CONSTRAINT, and
    // raise could not pick out a duplicate key.
    sqlite3_extended_result_codes(m_database, 1);
    // Waits up to 5000 ms for a lock held by another connection to the file before failing as
    // busy.
    sqlite3_busy_timeout(m_database, 5000);
    // WAL with NORMAL sync: a commit survives a crash of the service; only a power loss may
    // take back the last commits.
    execute_script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
}

SqliteConnection::~SqliteConnection()
{
    // Statements go first: sqlite3_close refuses to close a connection that still has some.
    for (auto& [sql, statement] : m_statements)
        sqlite3_finalize(statement);
    sqlite3_close(m_database);
}

void SqliteConnection::raise(int code)
{
    // A duplicate primary key has a code of its own in SQLite, and callers see both kinds as
    // UniqueViolation.
    auto fault = (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) ? SqlFault::UniqueViolation : SqlFault::Other;
    throw SqlError(fault, std::string("sqlite: ") + sqlite3_errmsg(m_database));
}

// Finds the statement by its exact SQL text, or compiles and keeps it until the connection closes.
// Values belong in parameters: SQL with values written into it would add an entry for each new
// text.
sqlite3_stmt* SqliteConnection::prepared(std::string_view sql)
{
    auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return found->second;
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(m_database, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (code != SQLITE_OK)
        raise(code);
    m_statements.emplace(std::string(sql), statement);
    return statement;
}

std::vector<SqlRow> SqliteConnection::query(std::string_view sql, std::vector<SqlValue> const& parameters)
{
    auto* statement = prepared(sql);
    // Set up before the first bind so that a throw also leaves the kept statement ready for reuse.
    // The reset ends a read that stopped partway, and clearing the bindings drops pointers into
    // the caller's parameters.
    struct Reset {
        sqlite3_stmt* statement;
        ~Reset()
        {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    } reset { statement };

    // Placeholders are named $1, $2 ...: bind by name, whatever order they appear in.
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        auto name = "$" + std::to_string(i + 1);
        int index = sqlite3_bind_parameter_index(statement, name.c_str());
        // A parameter the statement does not mention is skipped.
        if (index == 0)
            continue;
        int code = std::visit(
            [&](auto const& value) {
                using Value = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, std::nullptr_t>)
                    return sqlite3_bind_null(statement, index);
                else if constexpr (std::is_same_v<Value, std::int64_t>)
                    return sqlite3_bind_int64(statement, index, value);
                else
                    return sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
            },
            parameters[i]);
        if (code != SQLITE_OK)
            raise(code);
    }

    std::vector<SqlRow> rows;
    for (;;) {
        int code = sqlite3_step(statement);
        if (code == SQLITE_DONE)
            break;
        if (code != SQLITE_ROW)
            raise(code);
        SqlRow row;
        int columns = sqlite3_column_count(statement);
        for (int column = 0; column < columns; ++column) {
            if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
                row.emplace_back();
                continue;
            }
            // The text is fetched before its length, since the call may convert the value: the
            // integer 42 becomes "42", and the length is then 2. The pointer is good only until
            // the next step, so the bytes are copied.
            auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement, column));
            row.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void SqliteConnection::execute_script(std::string_view sql)
{
    std::string text(sql);
    char* error = nullptr;
    // Failures here carry SqlFault::Other, whatever their cause. The message is allocated by
    // SQLite and has to be freed with sqlite3_free.
    if (sqlite3_exec(m_database, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw SqlError(SqlFault::Other, "sqlite: " + message);
    }
}

void SqliteConnection::begin_write()
{
    // A plain BEGIN would take the write lock only at the first write, after reads that another
    // writer could have made stale.
    query("BEGIN IMMEDIATE", {});
}

}
