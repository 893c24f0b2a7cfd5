// Sign-in, sign-out, status and the service address against the real account service.

#include "account/session_store.h"
#include "account_fixture.h"
#include "service_process.h"
#include "store/secret_store.h"

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// Members are built in declaration order and destroyed in reverse. The temporary home exists
// before the app asks for its data folder, and the app goes before the service and the folder do.
class SignIn : public ::testing::Test {
protected:
    TempHome home;
    ServiceProcess service;
    AccountApp app { home.data_home() };

    void SetUp() override
    {
        // The address is given with a trailing slash and comes back without one, so the later
        // checks compare with the bare base URL. This has to come before any registration, because
        // the address cannot be changed while someone is signed in.
        EXPECT_EQ(app.call("account_set_api_base_url", { { "url", base_url(service.port()) + "/" } }),
            (Json { { "ok", true }, { "apiBaseUrl", base_url(service.port()) } }));
    }

    // Without a user name the argument is sent as JSON null. The password is fixed here, and the
    // sign-ins further down repeat it.
    Json register_user(AccountApp& on, std::string const& email, Json username = nullptr)
    {
        return on.call("account_register", { { "email", email }, { "password", "correct horse" }, { "username", username } });
    }
};

}

TEST_F(SignIn, RegisterLogOutAndSignInByUserName)
{
    // Registering also signs in: the status right after it says loggedIn without an account_login
    // in between.
    EXPECT_EQ(register_user(app, "ann@example.com", "ann"), (Json { { "ok", true }, { "email", "ann@example.com" }, { "username", "ann" } }));
    EXPECT_EQ(app.call("account_status"), (Json { { "loggedIn", true }, { "email", "ann@example.com" }, { "username", "ann" },
                                             { "apiBaseUrl", base_url(service.port()) }, { "emailVerified", false } }));
    auto ws = app.call("account_ws_url");
    ASSERT_TRUE(ws.is_string());
    // Only the start is compared, since the token's value is not known to the test. The base URL's
    // scheme turns into ws and the port stays the service's.
    EXPECT_TRUE(ws.get<std::string>().starts_with("ws://127.0.0.1:" + std::to_string(service.port()) + "/account-api/ws?token=")) << ws;
    EXPECT_EQ(app.call("account_set_api_base_url", { { "url", "https://elsewhere.example" } }), (Json { { "error", "log out before changing the server" } }));

    EXPECT_EQ(app.call("account_logout"), (Json { { "ok", true } }));
    // The second log-out finds no session and still answers ok, so callers need not ask for the
    // status first.
    EXPECT_EQ(app.call("account_logout"), (Json { { "ok", true } }));
    EXPECT_EQ(app.call("account_ws_url"), Json(nullptr));
    // The stored secret must go too: an app started later on the same home would otherwise find
    // the session again.
    EXPECT_FALSE(store::secret_get(store::app_service, account::session_account));
    EXPECT_EQ(app.call("account_status"), (Json { { "loggedIn", false }, { "email", nullptr }, { "username", nullptr }, { "apiBaseUrl", base_url(service.port()) } }));

    // The user name goes as typed; the service's e-mail comes back. No verification flag after sign-in.
    EXPECT_EQ(app.call("account_login", { { "email", "ann" }, { "password", "correct horse" } }),
        (Json { { "ok", true }, { "email", "ann@example.com" }, { "username", "ann" } }));
    // After registering the flag was present and false; after a sign-in the key is absent, which
    // readers must tell apart from false.
    EXPECT_FALSE(app.call("account_status").contains("emailVerified"));
}

TEST_F(SignIn, RefusalsShowTheServiceMessage)
{
    register_user(app, "bob@example.com");
    // Registering left a session. It is ended first so that the last check proves that no refused
    // call created one.
    app.call("account_logout");
    struct Case {
        char const* command;
        Json args;
        char const* error;
    } const cases[] = {
        { "account_login", { { "email", "bob@example.com" }, { "password", "wrong horse" } }, "Wrong e-mail, user name or password" },
        { "account_register", { { "email", "bob@example.com" }, { "password", "correct horse" } }, "An account with this e-mail address already exists" },
        { "account_register", { { "email", "new@example.com" }, { "password", "short" } }, "Password must be at least 8 characters" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(app.call(c.command, c.args), (Json { { "error", c.error } })) << c.command;
    EXPECT_FALSE(app.call("account_status")["loggedIn"].get<bool>());
}

TEST_F(SignIn, TheSessionSurvivesARestartInItsStoredForm)
{
    register_user(app, "cy@example.com");
    auto stored = store::secret_get(store::app_service, account::session_account);
    ASSERT_TRUE(stored);
    // The token and the user id differ per run, so the text is checked in three pieces around
    // them. The pieces also fix the order of the keys and that a missing user name is written as
    // null.
    EXPECT_TRUE(stored->starts_with(R"({"token":")")) << *stored;
    EXPECT_NE(stored->find(R"(","email":"cy@example.com","username":null,"userId":")"), std::string::npos) << *stored;
    EXPECT_TRUE(stored->ends_with(R"(,"version":0,"emailVerified":false})")) << *stored;

    // A second app on the same data folder stands for the restart; it reads the session without
    // any sign-in of its own.
    AccountApp restarted { home.data_home() };
    EXPECT_EQ(restarted.call("account_status")["email"], "cy@example.com");
    auto round_trip = account::parse_session(*stored);
    ASSERT_TRUE(round_trip);
    // Reading and writing again must give the same text, byte for byte, so a field dropped by
    // either function shows up here.
    EXPECT_EQ(account::session_text(*round_trip), stored);
}

TEST_F(SignIn, SignOutWhileTheServiceIsDownStillSignsOut)
{
    register_user(app, "dee@example.com");
    {
        // A port nothing listens on.
        ServiceProcess gone;
        // Written directly, because account_set_api_base_url refuses a change while signed in. The
        // port falls silent when the block ends and the second service stops.
        account::write_api_base(base_url(gone.port()));
    }
    EXPECT_EQ(app.call("account_logout"), (Json { { "ok", true } }));
    EXPECT_FALSE(app.call("account_status")["loggedIn"].get<bool>());
    // Signing in does need the service, so here the failure is reported. Only the prefix is fixed;
    // the rest is the detail of the failed connection.
    auto reply = app.call("account_login", { { "email", "dee@example.com" }, { "password", "correct horse" } });
    EXPECT_TRUE(reply["error"].get<std::string>().starts_with("Cannot reach the server: ")) << reply;
}
