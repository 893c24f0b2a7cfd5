/*
 * Holds the schema as an ordered list of SQL steps and applies the ones a database lacks. The
 * table schema_migrations keeps one row for each applied step, numbered by its index in the array
 * from 0. A step and its row are committed together, so a failed step leaves neither behind and is
 * tried again at the next start.
 */
#include "storage/migrations.h"

#include "storage/database.h"
#include "storage/sql.h"

#include <array>
#include <string_view>

namespace vantrel::service {

namespace {

// Steps are only ever appended: a database remembers how many it has applied. The SQL is the
// common ground of SQLite and PostgreSQL (TEXT, BIGINT, INTEGER flags).
constexpr std::array<std::string_view, 1> steps = {
    R"sql(
CREATE TABLE users (
    id TEXT PRIMARY KEY,
    email TEXT NOT NULL UNIQUE,
    username TEXT,
    username_key TEXT UNIQUE,
    password_hash TEXT NOT NULL,
    kdf_salt TEXT NOT NULL,
    email_verified INTEGER NOT NULL DEFAULT 0,
    created_at BIGINT NOT NULL
);
CREATE TABLE tokens (
    token_hash TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id),
    expires_at BIGINT NOT NULL
);
CREATE INDEX tokens_by_user ON tokens(user_id);
CREATE TABLE user_data (
    user_id TEXT PRIMARY KEY REFERENCES users(id),
    version BIGINT NOT NULL,
    blob TEXT
);
CREATE TABLE email_codes (
    user_id TEXT PRIMARY KEY REFERENCES users(id),
    code TEXT NOT NULL,
    expires_at BIGINT NOT NULL,
    attempts INTEGER NOT NULL,
    sent_at BIGINT NOT NULL
);
CREATE TABLE outbox (
    id TEXT PRIMARY KEY,
    recipient TEXT NOT NULL,
    subject TEXT NOT NULL,
    body TEXT NOT NULL,
    created_at BIGINT NOT NULL
);
)sql",
};

}

// Throws SqlError from the first step that fails; the steps before it stay applied.
void migrate(SqlConnection& connection, DatabaseKind kind)
{
    connection.execute_script("CREATE TABLE IF NOT EXISTS schema_migrations (step INTEGER PRIMARY KEY)");
    // With one step in the array, a new database runs step 0 and records 0; the next start finds
    // that row and changes nothing.
    for (std::size_t step = 0; step < steps.size(); ++step) {
        in_transaction(connection, [&] {
            // Two services starting together on one PostgreSQL database take turns here.
            if (kind == DatabaseKind::Postgres)
                connection.query("LOCK TABLE schema_migrations IN EXCLUSIVE MODE");
            // Must come after the lock: a service that waited for it then sees the row the other
            // one committed and skips the step.
            auto done = connection.query("SELECT step FROM schema_migrations WHERE step = $1", { static_cast<std::int64_t>(step) });
            if (!done.empty())
                return;
            // Runs inside the open transaction. Both databases can roll back CREATE TABLE, so a
            // script that stops halfway leaves no tables.
            connection.execute_script(steps[step]);
            connection.query("INSERT INTO schema_migrations (step) VALUES ($1)", { static_cast<std::int64_t>(step) });
        });
    }
}

}
