// Answers the real service never gives, from a scripted HTTP peer: HTML bodies, gateway
// errors, redirections, silence, repeated conflicts, and malformed success answers.

#include "account/data_blob.h"
#include "account/key_derivation.h"
#include "account_fixture.h"
#include "net/test_http_server.h"

#include <deque>
#include <mutex>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// One scripted reply. An empty status_line stands for silence: the request is read but never
// answered.
struct Answer {
    std::string status_line;
    std::string body;
    std::string content_type { "application/json" };
    std::vector<std::pair<std::string, std::string>> headers {};
};

Answer json_answer(std::string status_line, Json const& body)
{
    return Answer { std::move(status_line), body.dump() };
}

// Answers requests in order with the scripted answers and keeps what it received.
class ScriptedPeer {
public:
    // The handler captures this, so the peer must stay at one address; its mutex already rules out
    // copying and moving.
    explicit ScriptedPeer(std::vector<Answer> answers)
        : m_answers(answers.begin(), answers.end())
        , m_server([this](ServerConnection& connection) { serve(connection); })
    {
    }

    std::string base() const { return base_url(m_server.port()); }

    // Returns a copy made under the lock, so a test can read it while serve is still adding
    // requests.
    std::vector<ReceivedRequest> received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    // Handles one request per connection. The request is recorded before an answer is looked for,
    // so one that goes beyond the script still shows up in received(), though it gets no reply.
    void serve(ServerConnection& connection)
    {
        auto request = connection.read_request();
        if (!request)
            return;
        Answer answer;
        {
            // The lock covers just the shared lists. Waiting or writing under it would block
            // received() for as long as a client hangs.
            std::lock_guard lock(m_mutex);
            m_received.push_back(*request);
            if (m_answers.empty())
                return;
            answer = m_answers.front();
            m_answers.pop_front();
        }
        // A silent peer: hold the connection until the client gives up.
        if (answer.status_line.empty()) {
            // Ten seconds is far above the client limits of 2000 ms and 500 ms set in point_at, so
            // the client is the one to give up first.
            connection.wait_closed(std::chrono::seconds(10));
            return;
        }
        auto headers = answer.headers;
        headers.emplace_back("Content-Type", answer.content_type);
        headers.emplace_back("Content-Length", std::to_string(answer.body.size()));
        connection.write(response_head(answer.status_line, headers) + answer.body);
    }

    std::mutex m_mutex;
    std::deque<Answer> m_answers;
    std::vector<ReceivedRequest> m_received;
    // Declared last, so the server starts after the lists its handler uses exist and is destroyed
    // before them.
    TestHttpServer m_server;
};

Json const salt = "00112233445566778899aabbccddeeff";
// The token holds "+", "/" and "=" to show that it is sent on unescaped. The user has no email or
// username, which the reply checked in sign_in relies on. This has to stay below salt, because the
// two are initialised in order of definition.
Json const signed_in { { "token", "tok+en/=" }, { "kdfSalt", salt }, { "user", { { "id", "u1" } } } };
Answer const html { "200 OK", "<html><body>Gateway</body></html>", "text/html" };

class Scripted : public ::testing::Test {
protected:
    TempHome home;
    AccountApp app { home.home() / "app" };

    // Prepares the shared app for a new peer. Tests with a table of cases reuse the app, so a
    // session left from the previous case is dropped before the address changes. The logout reply
    // goes unchecked, since there may be no session yet.
    void point_at(ScriptedPeer const& peer)
    {
        app.state().request_limits = account::RequestLimits { std::chrono::milliseconds(2000), std::chrono::milliseconds(500) };
        app.call("account_logout");
        ASSERT_EQ(app.call("account_set_api_base_url", { { "url", peer.base() } })["ok"], true);
    }

    // Signs in through the first scripted answer.
    void sign_in(ScriptedPeer& peer)
    {
        point_at(peer);
        // The scripted user carries no names, so the email in the reply is the login as typed and
        // the username is null.
        ASSERT_EQ(app.call("account_login", { { "email", "pat" }, { "password", "pw" } }), (Json { { "ok", true }, { "email", "pat" }, { "username", nullptr } }));
    }

    Json push() { return app.call("account_push", { { "preferences", Json::object() } }); }
};

}

TEST_F(Scripted, SignInAnswersThatAreNotASession)
{
    struct Case {
        Answer answer;
        std::string error;
    } const cases[] = {
        { html, "Unexpected server response" },
        { json_answer("200 OK", { { "token", "t" }, { "kdfSalt", salt }, { "user", { { "id", 7 } } } }), "Unexpected server response" },
        { json_answer("200 OK", { { "token", "t" }, { "kdfSalt", "xyz" }, { "user", { { "id", "u" } } } }), "key derivation failed: Invalid character 'x' at position 0" },
        { Answer { "502 Bad Gateway", "<html>bad gateway</html>", "text/html" }, "Request failed (502)" },
        { json_answer("400 Bad Request", { { "message", nullptr }, { "error", "bad" } }), "Request failed (400)" },
        { json_answer("400 Bad Request", { { "message", "Shown" }, { "error", "bad" } }), "Shown" },
        { json_answer("429 Too Many Requests", { { "error", "slow down" } }), "slow down" },
        // A redirection is never followed and never counts as success.
        { Answer { "302 Found", "", "text/plain", { { "Location", "http://127.0.0.1:1/elsewhere" } } }, "Cannot reach the server: the server answered with a redirection (302)" },
        { Answer { "301 Moved Permanently", json_answer("200 OK", signed_in).body }, "Cannot reach the server: the server answered with a redirection (301)" },
    };
    // A message text wins over an error text, which is used when message is absent. A message that
    // is null does not fall through: with error "bad" beside it the result is still "Request
    // failed (400)".
    for (auto const& c : cases) {
        ScriptedPeer peer({ c.answer });
        point_at(peer);
        EXPECT_EQ(app.call("account_login", { { "email", "pat" }, { "password", "pw" } }), (Json { { "error", c.error } })) << c.answer.status_line << " " << c.answer.body;
        // A partly valid answer must not leave a session behind, not even the one whose token was
        // fine and whose salt failed.
        EXPECT_EQ(app.call("account_status")["loggedIn"], false);
    }
}

TEST_F(Scripted, ASilentServiceRunsIntoTheTimeLimit)
{
    ScriptedPeer peer({ Answer {} });
    point_at(peer);
    auto reply = app.call("account_login", { { "email", "pat" }, { "password", "pw" } });
    ASSERT_TRUE(reply.contains("error")) << reply;
    EXPECT_TRUE(reply["error"].get<std::string>().starts_with("Cannot reach the server: ")) << reply;
}

TEST_F(Scripted, RequestsCarryTheHeadersAndBodiesTheServiceExpects)
{
    ScriptedPeer peer({ json_answer("200 OK", signed_in), json_answer("200 OK", { { "version", 0 } }) });
    sign_in(peer);
    // The peer sends a version without any data, which the pull reports as empty instead of as an
    // error.
    EXPECT_EQ(app.call("account_pull"), (Json { { "ok", true }, { "empty", true }, { "preferences", Json::object() } }));
    auto requests = peer.received();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/account-api/api/auth/login");
    EXPECT_EQ(Json::parse(requests[0].body), (Json { { "emailOrUsername", "pat" }, { "password", "pw" } }));
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    EXPECT_FALSE(requests[0].header("authorization"));
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/account-api/api/data");
    // The version goes out as a quoted entity tag, so version 0 becomes "v0" with the quotes
    // included.
    EXPECT_EQ(requests[1].header("if-none-match"), "\"v0\"");
    EXPECT_EQ(requests[1].header("authorization"), "Bearer tok+en/=");
}

TEST_F(Scripted, SuccessAnswersWithoutACountingVersionChangeNothing)
{
    // After the sign-in, HTML and 2.5 fail the first two pulls, the largest signed 64-bit number
    // passes the third, and the missing version and the string "3" fail the two pushes.
    ScriptedPeer peer({ json_answer("200 OK", signed_in), html, json_answer("200 OK", { { "version", 2.5 } }), json_answer("200 OK", { { "version", 9223372036854775807 } }),
        json_answer("200 OK", Json::object()), json_answer("200 OK", { { "version", "3" } }) });
    sign_in(peer);
    EXPECT_EQ(app.call("account_pull"), (Json { { "error", "Unexpected server response" } }));
    EXPECT_EQ(app.call("account_pull"), (Json { { "error", "Unexpected server response" } }));
    EXPECT_EQ(app.call("account_pull"), (Json { { "ok", true }, { "empty", true }, { "preferences", Json::object() } }));
    EXPECT_EQ(app.state().account_session->version, 9223372036854775807);
    app.state().account_session->version = 4;
    EXPECT_EQ(push(), (Json { { "error", "Unexpected server response" } }));
    EXPECT_EQ(push(), (Json { { "error", "Unexpected server response" } }));
    EXPECT_EQ(app.state().account_session->version, 4);
    // No hash may be kept for a push that was not confirmed, or the same data could later pass as
    // already uploaded.
    EXPECT_FALSE(app.state().last_pushed_hash);
}

TEST_F(Scripted, AConflictTwiceIsAFailure)
{
    // The first push uses the three answers after the sign-in: refused at 9, fetched at 9, refused
    // again, which ends it. The second push uses the last three: refused at 11, fetched at 11,
    // accepted as 12.
    ScriptedPeer peer({ json_answer("200 OK", signed_in), json_answer("409 Conflict", { { "version", 9 } }), json_answer("200 OK", { { "version", 9 } }),
        json_answer("409 Conflict", Json::object()), json_answer("409 Conflict", { { "version", 11 } }), json_answer("200 OK", { { "version", 11 } }),
        json_answer("200 OK", { { "version", 12 } }) });
    sign_in(peer);
    EXPECT_EQ(push(), (Json { { "error", "push failed (409)" } }));
    auto requests = peer.received();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(Json::parse(requests[1].body)["baseVersion"], 0);
    EXPECT_EQ(requests[2].method, "GET");
    // The retry is based on the service's version 9, no longer on the session's 0.
    EXPECT_EQ(Json::parse(requests[3].body)["baseVersion"], 9);
    // The failed round leaves the session at 0, although version 9 had been fetched on the way.
    EXPECT_EQ(app.state().account_session->version, 0);
    // The next push uploads again and, after one conflict, goes up against the service's version;
    // a push that merged hands the merged preferences back for the page to apply.
    EXPECT_EQ(push(), (Json { { "ok", true }, { "preferences", Json::object() }, { "version", 12 } }));
    EXPECT_EQ(Json::parse(peer.received().back().body)["baseVersion"], 11);
}

TEST_F(Scripted, APasswordChangeThatDoesNotConfirmTheSaltSignsOut)
{
    struct Case {
        Json answer;
    } const cases[] = {
        { Json { { "token", "t2" } } },
        { Json { { "kdfSalt", salt } } },
        { Json { { "token", "t2" }, { "kdfSalt", "ffeeddccbbaa99887766554433221100" } } },
    };
    // No answer here can confirm the change: the first lacks the salt, the second lacks the token,
    // and the third returns a salt other than the one the app sent.
    for (auto const& c : cases) {
        ScriptedPeer peer({ json_answer("200 OK", signed_in), json_answer("200 OK", c.answer) });
        sign_in(peer);
        EXPECT_EQ(app.call("account_change_password", { { "currentPassword", "" }, { "newPassword", "12345678" }, { "preferences", Json::object() } }),
            (Json { { "error", "Password changed. Sign in again with the new password." }, { "loggedOut", true } }))
            << c.answer;
        EXPECT_EQ(app.call("account_status")["loggedIn"], false);
        // The last request received is the password change itself, so signing out sent nothing
        // after it.
        auto sent = Json::parse(peer.received().back().body);
        EXPECT_EQ(sent["currentPassword"], "");
        EXPECT_EQ(sent["newKdfSalt"].get<std::string>().size(), 32u);
    }
}

TEST_F(Scripted, RefusalTextsOfTheManagementCommands)
{
    struct Case {
        char const* command;
        Json args;
        Answer answer;
        Json reply;
    } const cases[] = {
        { "account_change_password", { { "currentPassword", "a" }, { "newPassword", "12345678" }, { "preferences", nullptr } }, json_answer("401 Unauthorized", { { "message", "Nope" } }), { { "error", "Nope" } } },
        { "account_change_password", { { "currentPassword", "a" }, { "newPassword", "12345678" }, { "preferences", nullptr } }, json_answer("400 Bad Request", { { "error", "weak" } }), { { "error", "weak" } } },
        { "account_delete_account", { { "password", "a" } }, json_answer("401 Unauthorized", Json::object()), { { "error", "Password is wrong" } } },
        { "account_delete_account", { { "password", "a" } }, html, { { "ok", true } } },
        { "account_verify_email", { { "code", "1" } }, json_answer("400 Bad Request", { { "error", "x" } }), { { "error", "Verification failed" } } },
        { "account_resend_verification", nullptr, Answer { "503 Service Unavailable", "" }, { { "error", "Failed to resend" } } },
        { "account_pull", nullptr, json_answer("500 Internal Server Error", { { "error", "broken" } }), { { "error", "broken" } } },
        { "account_pull", nullptr, Answer { "503 Service Unavailable", "" }, { { "error", "pull failed (503)" } } },
        { "account_push", { { "preferences", 1 } }, json_answer("413 Payload Too Large", { { "message", "big" } }), { { "error", "push failed (413)" } } },
    };
    // The commands treat texts from the service differently. Password change and pull show them,
    // deletion has its own text for a 401, and verification and push keep to theirs even though
    // the service sent "x" or "big".
    for (auto const& c : cases) {
        ScriptedPeer peer({ json_answer("200 OK", signed_in), c.answer });
        sign_in(peer);
        // Deleting an account needs just the success status, so an HTML body with 200 still counts
        // as ok.
        EXPECT_EQ(app.call(c.command, c.args), c.reply) << c.command << " " << c.answer.status_line;
    }
}
