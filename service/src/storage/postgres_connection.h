/*
 * The PostgreSQL form of SqlConnection, holding one libpq connection from constructor to
 * destructor.
 */
#pragma once

#include "storage/sql.h"

#include <string>

/* Declared here so that users of this header need not include libpq-fe.h. */
struct pg_conn;

namespace vantrel::service {

class PostgresConnection final : public SqlConnection {
public:
    explicit PostgresConnection(std::string const& address);
    ~PostgresConnection() override;
    PostgresConnection(PostgresConnection const&) = delete;
    PostgresConnection& operator=(PostgresConnection const&) = delete;

    std::vector<SqlRow> query(std::string_view sql, std::vector<SqlValue> const& parameters) override;
    void execute_script(std::string_view sql) override;
    void begin_write() override;

private:
    /* Owned; a copy would free it twice, hence the deleted copies. */
    pg_conn* m_connection { nullptr };
};

}
