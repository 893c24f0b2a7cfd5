// Password change, deletion and e-mail verification against the real service, including a
// token that another installation's password change revoked.

#include "account_fixture.h"
#include "service_process.h"
#include "store/hosts_file.h"

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// Each test gets its own home folder, service process and registered account. Registration also
// signs `app` in, so the tests call account commands without a login.
class Management : public ::testing::Test {
protected:
    // Must stay ahead of `app`, whose initializer takes its folder from it.
    TempHome home;
    ServiceProcess service;
    AccountApp app { home.home() / "app" };
    std::string const email = "meg@example.com";

    void SetUp() override
    {
        app.call("account_set_api_base_url", { { "url", base_url(service.port()) } });
        ASSERT_EQ(app.call("account_register", { { "email", email }, { "password", "correct horse" } })["ok"], true);
    }

    Json change_password(AccountApp& on, std::string current, std::string next)
    {
        return on.call("account_change_password", { { "currentPassword", current }, { "newPassword", next }, { "preferences", Json::object() } });
    }

    // Another installation of the same account.
    std::unique_ptr<AccountApp> other(std::string const& name, std::string const& password)
    {
        // A folder of its own under the shared home gives the device its own stored session, so it
        // signs in separately from `app`.
        auto device = std::make_unique<AccountApp>(home.home() / name);
        device->call("account_set_api_base_url", { { "url", base_url(service.port()) } });
        EXPECT_EQ(device->call("account_login", { { "email", email }, { "password", password } })["ok"], true);
        return device;
    }
};

}

TEST_F(Management, ChangingThePasswordReencryptsTheData)
{
    // save_hosts() writes to the current data folder, which has to be this installation's.
    app.activate();
    ASSERT_TRUE(store::save_hosts(Json::array({ Json { { "id", "h1" }, { "name", "web" } } })));
    EXPECT_EQ(app.call("account_push", { { "preferences", Json::object() } })["version"], 1);

    // Seven characters, one too few, with the right current password, so that only the length can
    // be at fault.
    EXPECT_EQ(change_password(app, "correct horse", "1234567"), (Json { { "error", "Password must be at least 8 characters" } }));
    EXPECT_EQ(change_password(app, "wrong horse", "battery staple"), (Json { { "error", "Current password is wrong" } }));
    // Three characters of three bytes each pass the local rule; the service decides.
    EXPECT_NE(change_password(app, "wrong horse", "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac")["error"], "Password must be at least 8 characters");
    // The original password is still accepted, so none of the refused attempts above changed it.
    EXPECT_EQ(change_password(app, "correct horse", "battery staple"), (Json { { "ok", true } }));
    // The first push made version 1 and nothing was pushed since, so version 2 comes from the
    // password change; `unchanged` shows that the contents stayed the same.
    EXPECT_EQ(app.call("account_push", { { "preferences", Json::object() } }), (Json { { "ok", true }, { "version", 2 }, { "unchanged", true } }));

    // This installation has only ever known the new password, so a successful pull shows that the
    // stored data opens with it.
    auto device = other("fresh", "battery staple");
    EXPECT_EQ(device->call("account_pull")["ok"], true);
    // load_hosts() must read the device's folder; in that of `app` the host was saved directly and
    // the comparison would prove nothing.
    device->activate();
    EXPECT_EQ(store::load_hosts().value(), Json::array({ Json { { "id", "h1" }, { "name", "web" } } }));
}

TEST_F(Management, ARevokedTokenSignsOutAndDeletesNothing)
{
    auto device = other("second", "correct horse");
    // The first installation's token is revoked by the second's password change.
    ASSERT_EQ(change_password(*device, "correct horse", "battery staple"), (Json { { "ok", true } }));

    // The answer is about the session, not the password, and the local sign-in is dropped along
    // with it.
    EXPECT_EQ(app.call("account_delete_account", { { "password", "correct horse" } }),
        (Json { { "error", "Your session has expired, so the account was not deleted. Sign in again to delete it." }, { "loggedOut", true } }));
    EXPECT_EQ(app.call("account_status")["loggedIn"], false);
    // That this login works shows the account still exists. In the loop below, this installation
    // is the one that revokes the others' tokens.
    auto again = other("third", "battery staple");

    // Each command is tried with a revoked token. The two e-mail commands word the error
    // differently from the other three.
    struct Case {
        char const* command;
        Json args;
        char const* error;
    } const cases[] = {
        { "account_pull", nullptr, "session expired" },
        { "account_push", { { "preferences", Json::object() } }, "session expired" },
        { "account_change_password", { { "currentPassword", "battery staple" }, { "newPassword", "another one" }, { "preferences", Json::object() } }, "session expired" },
        { "account_verify_email", { { "code", "000000" } }, "Session expired. Please sign in again." },
        { "account_resend_verification", nullptr, "Session expired. Please sign in again." },
    };
    for (auto const& c : cases) {
        // Each case needs a new sign-in, because the one before ended logged out.
        auto revoked = other(std::string("revoked-") + c.command, "battery staple");
        // The new password equals the old one: the change still revokes the other installation's
        // token, yet `battery staple` stays valid for the next round's login. `again` itself
        // remains signed in through all the rounds.
        ASSERT_EQ(change_password(*again, "battery staple", "battery staple"), (Json { { "ok", true } }));
        EXPECT_EQ(revoked->call(c.command, c.args), (Json { { "error", c.error }, { "loggedOut", true } })) << c.command;
        EXPECT_EQ(revoked->call("account_status")["loggedIn"], false) << c.command;
    }
}

TEST_F(Management, DeletingTheAccount)
{
    // A wrong password must leave both the account and the session as they were, which the next
    // two calls rely on.
    EXPECT_EQ(app.call("account_delete_account", { { "password", "wrong horse" } }), (Json { { "error", "Password is wrong" } }));
    EXPECT_EQ(app.call("account_status")["loggedIn"], true);
    EXPECT_EQ(app.call("account_delete_account", { { "password", "correct horse" } }), (Json { { "ok", true } }));
    EXPECT_EQ(app.call("account_status")["loggedIn"], false);
    // The credentials that registered the account no longer open it, so the deletion reached the
    // service and not just the local state.
    EXPECT_EQ(app.call("account_login", { { "email", email }, { "password", "correct horse" } }), (Json { { "error", "Wrong e-mail, user name or password" } }));
}

TEST_F(Management, VerifyingTheEmailAddress)
{
    // Registration has just sent a code: the service's refusal reaches the user as it is.
    EXPECT_EQ(app.call("account_resend_verification"), (Json { { "error", "Wait a minute before asking for another code" } }));
    EXPECT_EQ(app.call("account_verify_email", { { "code", "not-it" } }), (Json { { "error", "Wrong code" } }));
    // The wrong attempt before it has not used up the code that was sent.
    EXPECT_EQ(app.call("account_verify_email", { { "code", service.last_code_for(email) } }), (Json { { "ok", true } }));
    EXPECT_EQ(app.call("account_status")["emailVerified"], true);
    // A second process is imitated by new state over the same folder, so the answer cannot come
    // from the memory of `app`.
    AccountApp restarted { home.home() / "app" };
    EXPECT_EQ(restarted.call("account_status")["emailVerified"], true);
    EXPECT_EQ(app.call("account_resend_verification"), (Json { { "error", "Your e-mail address is already verified" } }));
}
