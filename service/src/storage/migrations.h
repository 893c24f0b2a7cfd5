#pragma once

namespace vantrel::service {

class SqlConnection;
enum class DatabaseKind;

// Applies, each in its own transaction, every schema step the database has not seen yet.
void migrate(SqlConnection& connection, DatabaseKind kind);

}
