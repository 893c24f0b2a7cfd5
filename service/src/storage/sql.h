#pragma once

// The few SQL operations the service needs, spoken alike to SQLite and PostgreSQL: statements
// use $1, $2 ... placeholders and values come back as text.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel::service {

using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;
using SqlRow = std::vector<std::optional<std::string>>;

enum class SqlFault {
    UniqueViolation,
    Other,
};

class SqlError : public std::runtime_error {
public:
    SqlError(SqlFault fault, std::string const& message)
        : std::runtime_error(message)
        , m_fault(fault)
    {
    }
    SqlFault fault() const { return m_fault; }

private:
    SqlFault m_fault;
};

class SqlConnection {
public:
    virtual ~SqlConnection() = default;

    virtual std::vector<SqlRow> query(std::string_view sql, std::vector<SqlValue> const& parameters = {}) = 0;
    // Several statements without parameters (the migrations).
    virtual void execute_script(std::string_view sql) = 0;
    // Starts a transaction that takes the write lock at once, so that its reads see what it
    // later changes.
    virtual void begin_write() = 0;

    void commit() { query("COMMIT"); }
    void rollback() { query("ROLLBACK"); }
};

// Runs `work` inside one transaction: committed when it returns, rolled back when it throws.
template<typename Work>
auto in_transaction(SqlConnection& connection, Work&& work)
{
    connection.begin_write();
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            connection.commit();
        } else {
            auto result = work();
            connection.commit();
            return result;
        }
    } catch (...) {
        try {
            connection.rollback();
        } catch (...) {
        }
        throw;
    }
}

std::int64_t to_int64(std::optional<std::string> const& text);

}
