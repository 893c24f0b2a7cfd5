/*
 * Reads and writes users, their tokens, e-mail codes and encrypted-or-not opaque data blobs
 * through SQL. Each method borrows a connection for one callback, and changes to several tables
 * run inside one transaction. Methods that send mail record it within the transaction and deliver
 * it only after the callback has returned. Times are passed in by the caller, so the store reads
 * no clock itself.
 */
#include "storage/account_store.h"

#include "mailer.h"
#include "storage/database.h"
#include "storage/sql.h"

#include <algorithm>

namespace vantrel::service {

namespace {

// user_from_row() reads these by position, so the order here and there must change together.
constexpr char user_columns[] = "id, email, username, password_hash, kdf_salt, email_verified";

// Only the user name may be NULL. The other text columns are dereferenced without a test, so the
// row must hold a value for them.
User user_from_row(SqlRow const& row)
{
    return User { *row[0], *row[1], row[2], *row[3], *row[4], to_int64(row[5]) != 0 };
}

// The form in which names are compared: Ada and ada both give ada, so only one of them can be
// registered. No name gives no key.
std::optional<std::string> username_key(std::optional<std::string> const& username)
{
    if (!username)
        return std::nullopt;
    return lower_ascii(*username);
}

// Binds a missing text as SQL NULL, not as an empty string.
SqlValue optional_text(std::optional<std::string> const& text)
{
    if (!text)
        return nullptr;
    return *text;
}

}

std::string lower_ascii(std::string text)
{
    // Only A to Z change, as in 65 + 32 = 97 for A. Bytes above 127 are left alone, so UTF-8 text
    // stays intact. The unsigned parameter keeps those bytes from turning negative.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

AccountStore::AccountStore(Database& database, Mailer& mailer)
    : m_database(database)
    , m_mailer(mailer)
{
}

// Adds the user with everything a new account needs, or nothing at all. The lookups give a precise
// answer in the ordinary case, while the database's unique constraints decide between
// registrations that run at the same time.
RegisterOutcome AccountStore::create_user(User const& user, TokenGrant const& token, EmailCode const& code, std::int64_t now)
{
    // Built once, so the table row and the outbox file carry the same text and code.
    auto mail = verification_mail(user.email, code.code);
    auto insert = [&](SqlConnection& connection) {
        return in_transaction(connection, [&] {
            if (!connection.query("SELECT 1 FROM users WHERE email = $1", { user.email }).empty())
                return RegisterOutcome::EmailTaken;
            auto key = username_key(user.username);
            if (key && !connection.query("SELECT 1 FROM users WHERE username_key = $1", { *key }).empty())
                return RegisterOutcome::UsernameTaken;
            connection.query("INSERT INTO users (id, email, username, username_key, password_hash, kdf_salt, email_verified, created_at) "
                             "VALUES ($1, $2, $3, $4, $5, $6, 0, $7)",
                { user.id, user.email, optional_text(user.username), optional_text(key), user.password_hash, user.kdf_salt, now });
            // Later pushes only update this row and never insert it. Version 0 is therefore the
            // base that a first push has to name.
            connection.query("INSERT INTO user_data (user_id, version, blob) VALUES ($1, 0, NULL)", { user.id });
            connection.query("INSERT INTO tokens (token_hash, user_id, expires_at) VALUES ($1, $2, $3)",
                { token.token_hash, user.id, token.expires_at });
            connection.query("INSERT INTO email_codes (user_id, code, expires_at, attempts, sent_at) VALUES ($1, $2, $3, 0, $4)",
                { user.id, code.code, code.expires_at, code.sent_at });
            m_mailer.record(connection, mail);
            return RegisterOutcome::Created;
        });
    };
    auto outcome = m_database.with_connection([&](SqlConnection& connection) {
        try {
            return insert(connection);
        } catch (SqlError const& error) {
            // Another registration of the same address or name committed first.
            if (error.fault() != SqlFault::UniqueViolation)
                throw;
            // Caught outside in_transaction(), so this lookup is not issued within the attempt
            // that failed. If the address is not found, the clash is put down to the user name.
            return connection.query("SELECT 1 FROM users WHERE email = $1", { user.email }).empty() ? RegisterOutcome::UsernameTaken : RegisterOutcome::EmailTaken;
        }
    });
    // Runs after the connection has been given back, and only for a created account, so a refused
    // registration leaves no line in the file.
    if (outcome == RegisterOutcome::Created)
        m_mailer.deliver(mail);
    return outcome;
}

// Compares the lower-case identifier with the stored address as it stands. create_user() does not
// change the case of the address, so its callers must pass it in lower case or the account cannot
// be found by it.
std::optional<User> AccountStore::find_by_login(std::string const& identifier)
{
    auto key = lower_ascii(identifier);
    return m_database.with_connection([&](SqlConnection& connection) -> std::optional<User> {
        // Can match two accounts: one by its address and another whose user name is that same
        // text.
        auto rows = connection.query(std::string("SELECT ") + user_columns + " FROM users WHERE email = $1 OR username_key = $1", { key });
        if (rows.empty())
            return std::nullopt;
        // An e-mail address wins over a user name that happens to look like it.
        auto by_email = std::find_if(rows.begin(), rows.end(), [&](SqlRow const& row) { return *row[1] == key; });
        return user_from_row(by_email != rows.end() ? *by_email : rows.front());
    });
}

std::optional<User> AccountStore::find_user(std::string const& user_id)
{
    return m_database.with_connection([&](SqlConnection& connection) -> std::optional<User> {
        auto rows = connection.query(std::string("SELECT ") + user_columns + " FROM users WHERE id = $1", { user_id });
        if (rows.empty())
            return std::nullopt;
        return user_from_row(rows.front());
    });
}

std::optional<std::string> AccountStore::user_of_token(std::string const& token_hash, std::int64_t now)
{
    return m_database.with_connection([&](SqlConnection& connection) -> std::optional<std::string> {
        // The comparison is strict, so a token that expires at this very millisecond no longer
        // works. An expired token and an unknown one give the same empty answer.
        auto rows = connection.query("SELECT user_id FROM tokens WHERE token_hash = $1 AND expires_at > $2", { token_hash, now });
        if (rows.empty())
            return std::nullopt;
        return *rows.front()[0];
    });
}

void AccountStore::add_token(std::string const& user_id, TokenGrant const& token)
{
    m_database.with_connection([&](SqlConnection& connection) {
        connection.query("INSERT INTO tokens (token_hash, user_id, expires_at) VALUES ($1, $2, $3)", { token.token_hash, user_id, token.expires_at });
    });
}

// An unknown hash deletes nothing and is not an error, so revoking twice does no harm.
void AccountStore::revoke_token(std::string const& token_hash)
{
    m_database.with_connection([&](SqlConnection& connection) {
        connection.query("DELETE FROM tokens WHERE token_hash = $1", { token_hash });
    });
}

// The blob is NULL until the first push. A user without a row gets a default StoredData, not an
// error.
StoredData AccountStore::read_data(std::string const& user_id)
{
    return m_database.with_connection([&](SqlConnection& connection) {
        auto rows = connection.query("SELECT version, blob FROM user_data WHERE user_id = $1", { user_id });
        if (rows.empty())
            return StoredData {};
        return StoredData { to_int64(rows.front()[0]), rows.front()[1] };
    });
}

// Stores the blob only if the caller has seen the latest version. With version 4 stored, two
// pushes based on 4 end as one update to 5 and one that matches no row; the second gets a refusal
// together with version 5, so it can catch up and try again.
PushOutcome AccountStore::write_data(std::string const& user_id, std::int64_t base_version, std::string const& blob)
{
    return m_database.with_connection([&](SqlConnection& connection) {
        // One statement: the version test and the write cannot be split by another push.
        auto updated = connection.query("UPDATE user_data SET blob = $1, version = version + 1 WHERE user_id = $2 AND version = $3 RETURNING version",
            { blob, user_id, base_version });
        if (!updated.empty())
            return PushOutcome { true, to_int64(updated.front()[0]) };
        auto current = connection.query("SELECT version FROM user_data WHERE user_id = $1", { user_id });
        // A separate statement, so the number may already be newer than the one that caused the
        // refusal. Without a data row it is 0.
        return PushOutcome { false, current.empty() ? 0 : to_int64(current.front()[0]) };
    });
}

// Replaces the password, the salt and the blob together, so the stored data never belongs to a
// different password than the stored hash. Returns the new data version, or 0 if the user has no
// data row.
std::int64_t AccountStore::change_password(std::string const& user_id, std::string const& password_hash, std::string const& kdf_salt,
    std::string const& blob, TokenGrant const& token)
{
    return m_database.with_connection([&](SqlConnection& connection) {
        return in_transaction(connection, [&] {
            connection.query("UPDATE users SET password_hash = $1, kdf_salt = $2 WHERE id = $3", { password_hash, kdf_salt, user_id });
            // No base version is tested, so this overwrites whatever is stored. Raising the
            // version makes a later push based on the old one fail.
            auto updated = connection.query("UPDATE user_data SET blob = $1, version = version + 1 WHERE user_id = $2 RETURNING version", { blob, user_id });
            // Signs out every session. The new token must be inserted after this, or it would be
            // deleted with the rest.
            connection.query("DELETE FROM tokens WHERE user_id = $1", { user_id });
            connection.query("INSERT INTO tokens (token_hash, user_id, expires_at) VALUES ($1, $2, $3)", { token.token_hash, user_id, token.expires_at });
            return updated.empty() ? std::int64_t { 0 } : to_int64(updated.front()[0]);
        });
    });
}

// Rows that point to the user go first, which also suits a schema that enforces foreign keys. An
// unknown id changes nothing.
void AccountStore::delete_user(std::string const& user_id)
{
    m_database.with_connection([&](SqlConnection& connection) {
        in_transaction(connection, [&] {
            connection.query("DELETE FROM tokens WHERE user_id = $1", { user_id });
            connection.query("DELETE FROM user_data WHERE user_id = $1", { user_id });
            connection.query("DELETE FROM email_codes WHERE user_id = $1", { user_id });
            connection.query("DELETE FROM users WHERE id = $1", { user_id });
        });
    });
}

// Checks in a fixed order: already verified, attempts left, expiry, then the code itself. A caller
// therefore learns that a code is wrong only while it is still valid.
CodeCheck AccountStore::check_email_code(std::string const& user_id, std::string const& code, std::int64_t now)
{
    return m_database.with_connection([&](SqlConnection& connection) {
        return in_transaction(connection, [&] {
            auto verified = connection.query("SELECT email_verified FROM users WHERE id = $1", { user_id });
            if (!verified.empty() && to_int64(verified.front()[0]) != 0)
                return CodeCheck::AlreadyVerified;
            // The attempt is counted before the code is compared, so parallel guesses cannot
            // get past the limit.
            auto counted = connection.query("UPDATE email_codes SET attempts = attempts + 1 WHERE user_id = $1 AND attempts < $2 RETURNING code, expires_at",
                { user_id, static_cast<std::int64_t>(attempts_per_code) });
            // No row means either no code or no attempts left, and the second query tells them
            // apart. With a limit of 5, the fifth try raises 4 to 5 and is still compared; the
            // sixth finds attempts < 5 false and stops here.
            if (counted.empty()) {
                auto exists = connection.query("SELECT 1 FROM email_codes WHERE user_id = $1", { user_id });
                return exists.empty() ? CodeCheck::NoCode : CodeCheck::TooManyAttempts;
            }
            // An attempt on an expired code has already been counted by now.
            if (to_int64(counted.front()[1]) <= now)
                return CodeCheck::Expired;
            if (*counted.front()[0] != code)
                return CodeCheck::Wrong;
            connection.query("UPDATE users SET email_verified = 1 WHERE id = $1", { user_id });
            // A code works once; later calls find the user verified and stop at the first test.
            connection.query("DELETE FROM email_codes WHERE user_id = $1", { user_id });
            return CodeCheck::Verified;
        });
    });
}

CodeRenewal AccountStore::renew_email_code(std::string const& user_id, EmailCode const& code, std::int64_t min_interval_ms)
{
    // Filled inside the transaction, where the address is read, and kept out here so that it can
    // be delivered afterwards.
    std::optional<Mail> mail;
    auto outcome = m_database.with_connection([&](SqlConnection& connection) {
        return in_transaction(connection, [&] {
            auto users = connection.query("SELECT email, email_verified FROM users WHERE id = $1", { user_id });
            // An unknown user gets the same answer as a verified one.
            if (users.empty() || to_int64(users.front()[1]) != 0)
                return CodeRenewal::AlreadyVerified;
            auto previous = connection.query("SELECT sent_at FROM email_codes WHERE user_id = $1", { user_id });
            // The new code's sent_at serves as the current time. With an interval of 60000 ms and
            // a last mail at 100000, a request at 150000 is refused and one at 160000 goes
            // through.
            if (!previous.empty() && code.sent_at - to_int64(previous.front()[0]) < min_interval_ms)
                return CodeRenewal::TooSoon;
            // Replacing the row makes the old code useless and starts the attempts again at 0, so
            // the interval above also bounds how often guesses are renewed.
            connection.query("DELETE FROM email_codes WHERE user_id = $1", { user_id });
            connection.query("INSERT INTO email_codes (user_id, code, expires_at, attempts, sent_at) VALUES ($1, $2, $3, 0, $4)",
                { user_id, code.code, code.expires_at, code.sent_at });
            mail = verification_mail(*users.front()[0], code.code);
            m_mailer.record(connection, *mail);
            return CodeRenewal::Sent;
        });
    });
    if (mail && outcome == CodeRenewal::Sent)
        m_mailer.deliver(*mail);
    return outcome;
}

}
