/*
 * The SQLite form of SqlConnection: one open file together with the statements prepared on it.
 */
#pragma once

#include "storage/sql.h"

#include <map>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace vantrel::service {

class SqliteConnection final : public SqlConnection {
public:
    explicit SqliteConnection(std::string const& path);
    ~SqliteConnection() override;
    SqliteConnection(SqliteConnection const&) = delete;
    SqliteConnection& operator=(SqliteConnection const&) = delete;

    std::vector<SqlRow> query(std::string_view sql, std::vector<SqlValue> const& parameters) override;
    void execute_script(std::string_view sql) override;
    void begin_write() override;

private:
    /* The statement returned belongs to m_statements; callers reset it but never finalize it. */
    sqlite3_stmt* prepared(std::string_view sql);
    [[noreturn]] void raise(int code);

    sqlite3* m_database { nullptr };
    /* std::less<> lets a string_view be looked up without building a string. */
    std::map<std::string, sqlite3_stmt*, std::less<>> m_statements;
};

}
