// The HTTP contract as the app speaks it, against SQLite and a real PostgreSQL server.

#include "service_fixture.h"
#include "test_clients.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace vantrel::service;
using namespace vantrel::service::testing;
using nlohmann::json;

namespace {

// Each test runs once per DatabaseKind and gets a new fixture, so accounts, counted failures and a
// moved clock do not carry over from one test to the next. Tests that need other limits build a
// second TestService of their own.
class HttpContract : public ::testing::TestWithParam<DatabaseKind> {
protected:
    HttpContract()
        : service(GetParam())
        , client(service.port())
    {
    }

    std::string sign_up(std::string const& name)
    {
        return register_user(client, name + "@example.com", name)["token"];
    }

    // Checks the shape that refusals share: the status, a machine-readable `error` and some text
    // in `message`. The wording is left open here; tests that care about it compare it themselves.
    // The checks do not stop the test, and each prints the whole body on a mismatch.
    static void expect_refusal(HttpReply const& reply, unsigned status, std::string const& error)
    {
        EXPECT_EQ(reply.status, status) << reply.body.dump();
        EXPECT_EQ(reply.body["error"], error) << reply.body.dump();
        EXPECT_TRUE(reply.body["message"].is_string()) << reply.body.dump();
    }

    // Must stay declared before `client`: members are initialised in this order, and the client
    // needs the port of a service that has started.
    TestService service;
    HttpClient client;
};

TEST_P(HttpContract, RegisterAndLoginAnswerTheSessionWithTheEmail)
{
    // The mixed case is deliberate: the address has to come back in lower case below.
    auto registered = register_user(client, "Ada@Example.com", "ada");
    EXPECT_TRUE(registered["token"].is_string());
    EXPECT_EQ(registered["kdfSalt"].get<std::string>().size(), 32u);
    EXPECT_TRUE(registered["user"]["id"].is_string());
    EXPECT_EQ(registered["user"]["email"], "ada@example.com");
    EXPECT_EQ(registered["user"]["username"], "ada");
    EXPECT_NE(registered["token"], registered["kdfSalt"]);

    // Signs in once by address and once by username. "ADA" finds the user "ada", so case does not
    // matter for the name.
    for (auto identifier : { "ada@example.com", "ADA" }) {
        // The password has to be the one register_user signs up with; the other tests that sign in
        // repeat the same text.
        auto login = client.request("POST", "/api/auth/login", json { { "emailOrUsername", identifier }, { "password", "correct horse battery" } });
        ASSERT_EQ(login.status, 200u) << identifier;
        EXPECT_EQ(login.headers["Content-Type"], "application/json");
        EXPECT_EQ(login.body["kdfSalt"], registered["kdfSalt"]);
        EXPECT_EQ(login.body["user"]["id"], registered["user"]["id"]);
        EXPECT_EQ(login.body["user"]["email"], "ada@example.com");
        // The salt and the id belong to the account and stay the same, while each sign-in gets a
        // token of its own.
        EXPECT_NE(login.body["token"], registered["token"]);
    }
}

TEST_P(HttpContract, RefusalsCarryAnErrorAndATextMessage)
{
    register_user(client, "taken@example.com", "taken");
    // The username may be null or left out: the fourth case has none and is still refused for its
    // address. A missing email is refused as an invalid request instead. "TAKEN" collides with
    // "taken", so usernames are unique regardless of case.
    struct Case {
        json body;
        unsigned status;
        std::string error;
    } const cases[] = {
        { { { "email", "taken@example.com" }, { "password", "long enough" }, { "username", nullptr } }, 409, "email_taken" },
        { { { "email", "other@example.com" }, { "password", "long enough" }, { "username", "TAKEN" } }, 409, "username_taken" },
        { { { "email", "short@example.com" }, { "password", "1234567" }, { "username", nullptr } }, 400, "weak_password" },
        { { { "email", "not an address" }, { "password", "long enough" } }, 400, "invalid_email" },
        { { { "email", "x@example.com" }, { "password", "long enough" }, { "username", "no spaces" } }, 400, "invalid_username" },
        { { { "password", "long enough" } }, 400, "invalid_request" },
    };
    // With the account above these are seven registrations from one address, below the ten that
    // RegistrationsAreLimitedPerAddress shows to be allowed, so none of them is answered with 429.
    for (auto const& each : cases)
        expect_refusal(client.request("POST", "/api/auth/register", each.body), each.status, each.error);

    // Sent with `raw`, because `request` takes a JSON value and could not carry malformed text.
    expect_refusal(client.raw("POST", "/api/auth/login", "{not json"), 400, "invalid_json");
    expect_refusal(client.request("GET", "/api/nothing-here"), 404, "not_found");
    // The path exists for GET and PUT, so another method gets 405 and not the 404 of an unknown
    // path.
    expect_refusal(client.request("POST", "/api/data", json::object()), 405, "method_not_allowed");
}

TEST_P(HttpContract, WrongPasswordsAreRefusedAndThenRateLimited)
{
    register_user(client, "eve@example.com", "eve");
    auto attempt = [&](std::string const& password) {
        return client.request("POST", "/api/auth/login", json { { "emailOrUsername", "eve" }, { "password", password } });
    };
    // An unknown name gets the same status and error as a wrong password, so the reply does not
    // tell whether the account exists.
    expect_refusal(client.request("POST", "/api/auth/login", json { { "emailOrUsername", "nobody" }, { "password", "whatever1" } }), 401,
        "invalid_credentials");
    // All ten guesses still answer 401, although the failure for "nobody" came from the same
    // address just before: it does not use up one of the ten for "eve".
    for (int i = 0; i < 10; ++i)
        expect_refusal(attempt("wrong password"), 401, "invalid_credentials");
    // The right password is refused too. Once the bound is reached, the answer no longer depends
    // on the password.
    expect_refusal(attempt("correct horse battery"), 429, "rate_limited");
}

TEST_P(HttpContract, WrongPasswordsLockOutTheirAddressFirstAndTheNameLater)
{
    // The bounds are lowered to 3 and 6 so that a few requests reach each of them separately. They
    // are fixed when a service is built, hence the second service beside the fixture's own.
    auto limits = test_limits();
    limits.sign_in_failures_per_address = 3;
    limits.sign_in_failures_per_name = 6;
    TestService limited(GetParam(), limits);
    register_user(HttpClient(limited.port()), "eve@example.com", "eve");
    auto attempt = [&](std::string const& from, std::string const& password) {
        return HttpClient(limited.port(), "/account-api", from)
            .request("POST", "/api/auth/login", json { { "emailOrUsername", "EVE" }, { "password", password } });
    };
    for (int i = 0; i < 3; ++i)
        expect_refusal(attempt("127.0.0.2", "wrong password"), 401, "invalid_credentials");
    expect_refusal(attempt("127.0.0.2", "correct horse battery"), 429, "rate_limited");
    // A stranger's guesses do not lock the owner out.
    EXPECT_EQ(attempt("127.0.0.3", "correct horse battery").status, 200u);

    for (int i = 0; i < 3; ++i)
        expect_refusal(attempt("127.0.0.4", "wrong password"), 401, "invalid_credentials");
    // Guesses spread over addresses reach the looser bound of the name.
    expect_refusal(attempt("127.0.0.3", "correct horse battery"), 429, "rate_limited");
    limited.clock().advance(std::chrono::minutes(16));
    EXPECT_EQ(attempt("127.0.0.2", "correct horse battery").status, 200u);
}

TEST_P(HttpContract, RegistrationsAreLimitedPerAddress)
{
    auto from = [&](std::string const& address) { return HttpClient(service.port(), "/account-api", address); };
    // Ten different accounts, so that only the count per address can refuse the eleventh.
    for (int i = 0; i < 10; ++i)
        register_user(from("127.0.0.2"), "many" + std::to_string(i) + "@example.com", "many" + std::to_string(i));
    auto refused = from("127.0.0.2").request("POST", "/api/auth/register", json { { "email", "one.more@example.com" }, { "password", "long enough" } });
    expect_refusal(refused, 429, "rate_limited");
    // The same service still registers accounts from another address.
    register_user(from("127.0.0.3"), "elsewhere@example.com", "elsewhere");
    service.clock().advance(std::chrono::minutes(61));
    // Uses the address that was refused above. Had that request left an account behind, this would
    // answer email_taken.
    register_user(from("127.0.0.2"), "one.more@example.com", "one.more");
}

TEST_P(HttpContract, SignInIsAnsweredWhileRegistrationsWaitForTheirHashes)
{
    // The account has to exist before the flood, so that the sign-in below waits for nothing but
    // its own password check.
    register_user(client, "owner@example.com", "owner");
    // Far more than the four threads TestService gives the service, so the registrations have to
    // queue.
    constexpr int registrations = 32;
    std::mutex mutex;
    std::condition_variable changed;
    int answered = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < registrations; ++i) {
        threads.emplace_back([&, i] {
            auto name = "flood" + std::to_string(i);
            register_user(HttpClient(service.port(), "/account-api", "127.0.1." + std::to_string(i + 1)), name + "@example.com", name);
            std::lock_guard lock(mutex);
            ++answered;
            changed.notify_all();
        });
    }
    {
        // Once one is answered, the others have long arrived.
        std::unique_lock lock(mutex);
        // The condition also covers a registration that was answered before this wait began, whose
        // notification would otherwise be missed.
        changed.wait(lock, [&] { return answered > 0; });
    }
    auto login = client.request("POST", "/api/auth/login", json { { "emailOrUsername", "owner" }, { "password", "correct horse battery" } });
    int answered_before_login = 0;
    {
        // The count is taken right after the sign-in returns and before the join, after which it
        // would be 32 whatever the order was.
        std::lock_guard lock(mutex);
        answered_before_login = answered;
    }
    // Joined before any check: the threads use the locals of this test by reference, and
    // destroying a thread that is still joinable ends the process.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(login.status, 200u);
    // Queued behind every registration, the sign-in would come back among the last.
    EXPECT_LT(answered_before_login, registrations / 2);
}

TEST_P(HttpContract, BodiesThatNameAFieldTwiceOrNestTooDeepAreRefused)
{
    auto token = sign_up("dora");
    // Arrays inside each other: nested(2) gives `[[]]`.
    auto nested = [](int levels) { return std::string(static_cast<std::size_t>(levels), '[') + std::string(static_cast<std::size_t>(levels), ']'); };
    auto login_with_extra = [&](std::string const& extra) {
        // The password is wrong on purpose. A body that is read gets as far as the password check
        // and answers 401, which tells it apart from a body refused with 400 while it is read.
        return R"({"emailOrUsername":"dora","password":"not the password","extra":)" + extra + "}";
    };
    // The bodies are written as text because a JSON object in memory holds each name once. A
    // repeated name is refused even in an object under a field the request does not need, as with
    // `note`. The depth counts the body object: 127 arrays make 128 levels and are refused, 126
    // make 127 and pass.
    struct Case {
        char const* method;
        char const* path;
        std::string body;
        unsigned status;
        std::string error;
    } const cases[] = {
        { "POST", "/api/auth/register", R"({"email":"a@example.com","password":"long enough","email":"b@example.com"})", 400, "invalid_request" },
        { "POST", "/api/auth/login", R"({"emailOrUsername":"dora","password":"x","password":"correct horse battery"})", 400, "invalid_request" },
        { "PUT", "/api/data", R"({"blob":"x","baseVersion":0,"baseVersion":1})", 400, "invalid_request" },
        { "PUT", "/api/data", R"({"blob":"x","baseVersion":0,"note":{"a":1,"a":2}})", 400, "invalid_request" },
        { "POST", "/api/auth/login", login_with_extra(nested(75000)), 400, "invalid_json" },
        { "POST", "/api/auth/login", login_with_extra(nested(127)), 400, "invalid_json" },
        // The body object and 126 levels inside it: the deepest that is read.
        { "POST", "/api/auth/login", login_with_extra(nested(126)), 401, "invalid_credentials" },
    };
    for (auto const& each : cases)
        expect_refusal(client.raw(each.method, each.path, each.body, token), each.status, each.error);
    // Version 0 means that neither PUT with a repeated name stored its blob.
    EXPECT_EQ(client.request("GET", "/api/data", std::nullopt, token).body["version"], 0);
}

TEST_P(HttpContract, EveryEndpointAnswersABadTokenWithTokenRevoked)
{
    // The endpoints that need a session. Each gets an empty object as its body, so the 401 also
    // shows that the token is checked before the fields, which would otherwise be reported as
    // missing.
    struct Endpoint {
        char const* method;
        char const* path;
    } const endpoints[] = {
        { "GET", "/api/data" },
        { "PUT", "/api/data" },
        { "POST", "/api/auth/logout" },
        { "PUT", "/api/auth/password" },
        { "DELETE", "/api/auth/account" },
        { "POST", "/api/auth/verify-email" },
        { "POST", "/api/auth/resend-verification" },
    };
    for (auto const& endpoint : endpoints) {
        // An empty token is answered just like an unknown one.
        for (std::string token : { "", "not-a-token" }) {
            auto reply = client.request(endpoint.method, endpoint.path, json::object(), token);
            EXPECT_EQ(reply.status, 401u) << endpoint.method << " " << endpoint.path;
            // Compares the whole body, so an additional field fails the test as well.
            EXPECT_EQ(reply.body, (json { { "error", "token_revoked" }, { "message", "Session expired" } }));
        }
    }
}

TEST_P(HttpContract, PullAnswers304ForTheCurrentVersionAndPushIsACompareAndSet)
{
    auto token = sign_up("sam");
    // Builds the header of a conditional pull. The quotes are part of an HTTP entity tag: tag(1)
    // sends "v1" with them.
    auto tag = [](int version) { return std::map<std::string, std::string> { { "if-none-match", "\"v" + std::to_string(version) + "\"" } }; };

    auto empty = client.request("GET", "/api/data", std::nullopt, token);
    ASSERT_EQ(empty.status, 200u);
    // Before the first push the version is 0 and there is no `blob` field at all, not an empty
    // one.
    EXPECT_EQ(empty.body, (json { { "version", 0 } }));
    EXPECT_EQ(client.request("GET", "/api/data", std::nullopt, token, tag(0)).status, 304u);

    // A push names the version it builds on and is stored only while that is still the current
    // one: 0 matches here and the version becomes 1.
    auto pushed = client.request("PUT", "/api/data", json { { "blob", "first" }, { "baseVersion", 0 } }, token);
    ASSERT_EQ(pushed.status, 200u);
    EXPECT_EQ(pushed.body["version"], 1);

    // The tag is now one version behind, so the pull answers 200 with the blob instead of 304.
    auto pulled = client.request("GET", "/api/data", std::nullopt, token, tag(0));
    ASSERT_EQ(pulled.status, 200u);
    EXPECT_EQ(pulled.body, (json { { "version", 1 }, { "blob", "first" } }));
    auto unchanged = client.request("GET", "/api/data", std::nullopt, token, tag(1));
    EXPECT_EQ(unchanged.status, 304u);
    EXPECT_TRUE(unchanged.body.is_null());

    auto stale = client.request("PUT", "/api/data", json { { "blob", "stale" }, { "baseVersion", 0 } }, token);
    expect_refusal(stale, 409, "version_conflict");
    // The conflict carries the current version, so a client knows what it has to catch up with.
    EXPECT_EQ(stale.body["version"], 1);
    // The text "1" names the right version but has the wrong type. It is refused and not
    // converted, and the pull below shows that the first blob is still there.
    expect_refusal(client.request("PUT", "/api/data", json { { "blob", "x" }, { "baseVersion", "1" } }, token), 400, "invalid_request");
    EXPECT_EQ(client.request("GET", "/api/data", std::nullopt, token).body["blob"], "first");
}

TEST_P(HttpContract, ConcurrentPushesOnOneBaseVersionStoreExactlyOne)
{
    auto token = sign_up("kim");
    constexpr int pushes = 8;
    // Atomic because the pushing threads count their own results.
    std::atomic<int> stored { 0 };
    std::atomic<int> conflicts { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < pushes; ++i) {
        // `i` is captured by value, since the loop changes it while the threads run; the rest
        // outlives them because of the join below.
        threads.emplace_back([&, i] {
            auto reply = client.request("PUT", "/api/data", json { { "blob", "device " + std::to_string(i) }, { "baseVersion", 0 } }, token);
            (reply.status == 200 ? stored : conflicts)++;
        });
    }
    for (auto& thread : threads)
        thread.join();
    // All eight pushes name version 0. The first one stored moves the version to 1, which leaves
    // the other seven stale. The final version of 1 shows that none of them was stored on top.
    EXPECT_EQ(stored.load(), 1);
    EXPECT_EQ(conflicts.load(), pushes - 1);
    EXPECT_EQ(client.request("GET", "/api/data", std::nullopt, token).body["version"], 1);
}

TEST_P(HttpContract, PasswordChangeIsOneStepAndRevokesEveryOtherToken)
{
    auto first = sign_up("lee");
    // A second session of the same account, so that two tokens are open when the password changes.
    auto second = client.request("POST", "/api/auth/login", json { { "emailOrUsername", "lee" }, { "password", "correct horse battery" } }).body["token"];
    // Takes the version to 1; the numbers below build on it.
    client.request("PUT", "/api/data", json { { "blob", "old blob" }, { "baseVersion", 0 } }, first);

    // The password, the salt and the blob travel in one request. Only the current password differs
    // between the two calls, so it alone decides the outcome.
    auto change = [&](std::string const& current) {
        return client.request("PUT", "/api/auth/password",
            json { { "currentPassword", current }, { "newPassword", "a new password" }, { "newKdfSalt", "00112233445566778899aabbccddeeff" }, { "newBlob", "new blob" } },
            first);
    };
    auto wrong = change("not my password");
    expect_refusal(wrong, 401, "invalid_password");
    EXPECT_EQ(wrong.body["message"], "Current password is wrong");

    auto changed = change("correct horse battery");
    ASSERT_EQ(changed.status, 200u) << changed.body.dump();
    EXPECT_EQ(changed.body["kdfSalt"], "00112233445566778899aabbccddeeff");
    // One push and one password change make 2. Had the refused change stored its blob as well,
    // this would be 3.
    EXPECT_EQ(changed.body["version"], 2);
    auto token = changed.body["token"].get<std::string>();

    // The token that made the change is revoked along with the other one; only the token from the
    // reply goes on working.
    for (auto const& old : { first, second.get<std::string>() })
        EXPECT_EQ(client.request("GET", "/api/data", std::nullopt, old).body["error"], "token_revoked");
    auto pulled = client.request("GET", "/api/data", std::nullopt, token);
    EXPECT_EQ(pulled.body, (json { { "version", 2 }, { "blob", "new blob" } }));

    auto login = [&](std::string const& password) {
        return client.request("POST", "/api/auth/login", json { { "emailOrUsername", "lee@example.com" }, { "password", password } });
    };
    // The old password has to stop working as soon as the change is answered.
    EXPECT_EQ(login("correct horse battery").status, 401u);
    auto relogin = login("a new password");
    ASSERT_EQ(relogin.status, 200u);
    EXPECT_EQ(relogin.body["kdfSalt"], "00112233445566778899aabbccddeeff");
}

TEST_P(HttpContract, LogoutAndDeletionRevokeTheToken)
{
    auto token = sign_up("max");
    EXPECT_EQ(client.request("POST", "/api/auth/logout", json::object(), token).status, 200u);
    EXPECT_EQ(client.request("GET", "/api/data", std::nullopt, token).body["error"], "token_revoked");

    // The logout ended the only session, so deleting the account needs a new one.
    auto again = client.request("POST", "/api/auth/login", json { { "emailOrUsername", "max" }, { "password", "correct horse battery" } }).body["token"].get<std::string>();
    // A wrong password must leave both the account and the session intact: the next deletion uses
    // the same token and succeeds.
    auto wrong = client.request("DELETE", "/api/auth/account", json { { "password", "not it" } }, again);
    expect_refusal(wrong, 401, "invalid_password");
    EXPECT_EQ(wrong.body["message"], "Password is wrong");
    EXPECT_EQ(client.request("DELETE", "/api/auth/account", json { { "password", "correct horse battery" } }, again).status, 200u);
    EXPECT_EQ(client.request("GET", "/api/data", std::nullopt, again).body["error"], "token_revoked");
    // A deleted account answers like one that never existed.
    EXPECT_EQ(client.request("POST", "/api/auth/login", json { { "emailOrUsername", "max" }, { "password", "correct horse battery" } }).status, 401u);
    // The address is free again.
    register_user(client, "max@example.com", "max");
}

TEST_P(HttpContract, EmailCodesAreCheckedLimitedAndResent)
{
    auto token = sign_up("ivy");
    // The code is only sent by mail, so it is read from the service's outbox file.
    auto first_code = service.last_code_for("ivy@example.com");
    ASSERT_EQ(first_code.size(), 6u);
    auto verify = [&](std::string const& code) { return client.request("POST", "/api/auth/verify-email", json { { "code", code } }, token); };
    // Picks a code that is sure to be wrong, even if the real one happens to be 000000.
    auto wrong_code = first_code == "000000" ? "111111" : "000000";

    expect_refusal(verify(wrong_code), 400, "invalid_code");
    // Registration has just sent a mail, so another is refused until some time has passed.
    expect_refusal(client.request("POST", "/api/auth/resend-verification", json::object(), token), 429, "rate_limited");
    // Starts at 1 because the wrong code above already counted: 1 + 4 = 5 failures. After these
    // even the right code is refused.
    for (int i = 1; i < 5; ++i)
        verify(wrong_code);
    expect_refusal(verify(first_code), 429, "too_many_attempts");

    // Long enough for the next mail to be allowed, while the 16 minutes below outlast the code
    // itself.
    service.clock().advance(std::chrono::minutes(2));
    EXPECT_EQ(client.request("POST", "/api/auth/resend-verification", json::object(), token).status, 200u);
    auto second_code = service.last_code_for("ivy@example.com");
    service.clock().advance(std::chrono::minutes(16));
    expect_refusal(verify(second_code), 400, "code_expired");

    EXPECT_EQ(client.request("POST", "/api/auth/resend-verification", json::object(), token).status, 200u);
    // The five failures on the first code do not count against this one.
    auto verified = verify(service.last_code_for("ivy@example.com"));
    EXPECT_EQ(verified.status, 200u);
    EXPECT_EQ(verified.body["emailVerified"], true);
    auto login = client.request("POST", "/api/auth/login", json { { "emailOrUsername", "ivy" }, { "password", "correct horse battery" } });
    EXPECT_EQ(login.body["user"]["emailVerified"], true);
    // A mail was sent moments ago, yet the answer is not rate_limited: a verified address is
    // reported first.
    expect_refusal(client.request("POST", "/api/auth/resend-verification", json::object(), token), 400, "already_verified");
}

TEST_P(HttpContract, RoutesAnswerUnderThePrefixAndAtTheBareRoot)
{
    auto token = sign_up("ray");
    // An empty prefix reaches the same routes, and a token obtained through the prefixed client
    // works on both.
    HttpClient bare(service.port(), "");
    EXPECT_EQ(bare.request("GET", "/api/data", std::nullopt, token).status, 200u);
    EXPECT_EQ(client.request("GET", "/api/data", std::nullopt, token).status, 200u);
}

// The lambda names the instances, as in
// Databases/HttpContract.LogoutAndDeletionRevokeTheToken/Sqlite. GoogleTest accepts only letters,
// digits and underscores there, and each name once.
INSTANTIATE_TEST_SUITE_P(Databases, HttpContract, ::testing::Values(DatabaseKind::Sqlite, DatabaseKind::Postgres),
    [](auto const& info) { return kind_name(info.param) == "SQLite" ? std::string("Sqlite") : std::string("Postgres"); });

}
