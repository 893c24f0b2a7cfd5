/*
 * Runs SQL over one libpq connection that it owns. Parameters travel apart from the statement, as
 * text or NULL, and rows come back as text. Each result goes through check, which turns a failure
 * into an SqlError, while a ResultHandle frees it on either path. Before each statement a
 * connection known to be lost is reset.
 */
#include "storage/postgres_connection.h"

#include <libpq-fe.h>

#include <memory>

namespace vantrel::service {

namespace {

constexpr char unique_violation_state[] = "23505";

using ResultHandle = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Returns for a statement that succeeded, with or without rows, and throws for any other status.
// The result stays the caller's to free.
void check(PGconn* connection, PGresult* result)
{
    auto status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return;
    // Null when the failure did not come from the server, as with a broken connection; that counts
    // as SqlFault::Other.
    char const* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    auto fault = (state && std::string_view(state) == unique_violation_state) ? SqlFault::UniqueViolation : SqlFault::Other;
    throw SqlError(fault, std::string("postgresql: ") + PQerrorMessage(connection));
}

// A connection that the server dropped (a restart, say) is opened again before its next use.
void reopen_if_lost(PGconn* connection)
{
    if (PQstatus(connection) == CONNECTION_BAD)
        PQreset(connection);
}

}

PostgresConnection::PostgresConnection(std::string const& address)
    : m_connection(PQconnectdb(address.c_str()))
{
    if (PQstatus(m_connection) != CONNECTION_OK) {
        // Copied first, because PQfinish frees the buffer the message lives in. A failed
        // PQconnectdb still returns an object that has to be freed.
        std::string message = PQerrorMessage(m_connection);
        PQfinish(m_connection);
        // The address may hold a password: it is not repeated in the message.
        throw SqlError(SqlFault::Other, "cannot connect to PostgreSQL: " + message);
    }
    execute_script("SET client_min_messages TO warning");
}

PostgresConnection::~PostgresConnection()
{
    PQfinish(m_connection);
}

std::vector<SqlRow> PostgresConnection::query(std::string_view sql, std::vector<SqlValue> const& parameters)
{
    // Owns the text that the pointers in values refer to, so it must live until PQexecParams
    // returns. A null parameter gets an empty entry here to keep both lists at the same indexes.
    std::vector<std::string> texts;
    std::vector<char const*> values;
    texts.reserve(parameters.size());
    for (auto const& parameter : parameters) {
        if (auto const* number = std::get_if<std::int64_t>(&parameter))
            texts.push_back(std::to_string(*number));
        else if (auto const* text = std::get_if<std::string>(&parameter))
            texts.push_back(*text);
        else
            texts.emplace_back();
    }
    // A second pass, made once texts has stopped growing: moving a short string would change its
    // c_str(). For {7, null, "a"} the values are "7", a null pointer and "a".
    for (std::size_t i = 0; i < parameters.size(); ++i)
        values.push_back(std::holds_alternative<std::nullptr_t>(parameters[i]) ? nullptr : texts[i].c_str());

    // libpq wants a terminated string, which a string_view does not promise.
    std::string statement(sql);
    reopen_if_lost(m_connection);
    // Without given types the server infers each one from the statement, so "7" can fill a BIGINT
    // column. The final 0 asks for results as text.
    ResultHandle result(PQexecParams(m_connection, statement.c_str(), static_cast<int>(values.size()), nullptr,
                            values.data(), nullptr, nullptr, 0),
        &PQclear);
    check(m_connection, result.get());

    std::vector<SqlRow> rows;
    int row_count = PQntuples(result.get());
    int column_count = PQnfields(result.get());
    rows.reserve(static_cast<std::size_t>(row_count));
    for (int row = 0; row < row_count; ++row) {
        SqlRow values_of_row;
        for (int column = 0; column < column_count; ++column) {
            // PQgetvalue gives an empty string for NULL too, so only this test tells the two
            // apart.
            if (PQgetisnull(result.get(), row, column))
                values_of_row.emplace_back();
            else
                values_of_row.emplace_back(std::string(PQgetvalue(result.get(), row, column),
                    static_cast<std::size_t>(PQgetlength(result.get(), row, column))));
        }
        rows.push_back(std::move(values_of_row));
    }
    return rows;
}

void PostgresConnection::execute_script(std::string_view sql)
{
    std::string text(sql);
    reopen_if_lost(m_connection);
    // PQexec takes several statements in one string, which PQexecParams does not. It stops at the
    // first that fails, and that error is the result checked below.
    ResultHandle result(PQexec(m_connection, text.c_str()), &PQclear);
    check(m_connection, result.get());
}

void PostgresConnection::begin_write()
{
    query("BEGIN", {});
}

}
