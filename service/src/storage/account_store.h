#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::service {

class Database;
class Mailer;
struct Mail;

struct User {
    std::string id;
    std::string email;
    std::optional<std::string> username;
    std::string password_hash;
    std::string kdf_salt;
    bool email_verified { false };
};

struct TokenGrant {
    std::string token_hash;
    std::int64_t expires_at { 0 };
};

inline constexpr std::int64_t email_code_lifetime_ms = 15 * 60 * 1000;

struct EmailCode {
    std::string code;
    std::int64_t expires_at { 0 };
    std::int64_t sent_at { 0 };
};

struct StoredData {
    std::int64_t version { 0 };
    std::optional<std::string> blob;
};

struct PushOutcome {
    bool stored { false };
    // The new version when stored, else the version that is there.
    std::int64_t version { 0 };
};

enum class RegisterOutcome {
    Created,
    EmailTaken,
    UsernameTaken,
};

enum class CodeCheck {
    Verified,
    AlreadyVerified,
    NoCode,
    Expired,
    TooManyAttempts,
    Wrong,
};

enum class CodeRenewal {
    Sent,
    AlreadyVerified,
    TooSoon,
};

// Every read and write of accounts, tokens, the data blob and e-mail codes. Each call is one
// statement or one transaction; calls block and run on the blocking pool.
class AccountStore {
public:
    static constexpr int attempts_per_code = 5;

    AccountStore(Database& database, Mailer& mailer);

    RegisterOutcome create_user(User const& user, TokenGrant const& token, EmailCode const& code, std::int64_t now);
    // By e-mail address (stored lower-case) or by user name, compared without case.
    std::optional<User> find_by_login(std::string const& identifier);
    std::optional<User> find_user(std::string const& user_id);
    std::optional<std::string> user_of_token(std::string const& token_hash, std::int64_t now);

    void add_token(std::string const& user_id, TokenGrant const& token);
    void revoke_token(std::string const& token_hash);

    StoredData read_data(std::string const& user_id);
    // Compare-and-set on the version: stores only when the stored version is base_version.
    PushOutcome write_data(std::string const& user_id, std::int64_t base_version, std::string const& blob);

    // New hash and salt, the new blob at the next version, every token of the user replaced by
    // the new one: all or nothing. Answers the new data version.
    std::int64_t change_password(std::string const& user_id, std::string const& password_hash, std::string const& kdf_salt,
        std::string const& blob, TokenGrant const& token);

    void delete_user(std::string const& user_id);

    CodeCheck check_email_code(std::string const& user_id, std::string const& code, std::int64_t now);
    CodeRenewal renew_email_code(std::string const& user_id, EmailCode const& code, std::int64_t min_interval_ms);

private:
    Database& m_database;
    Mailer& m_mailer;
};

std::string lower_ascii(std::string text);

}
