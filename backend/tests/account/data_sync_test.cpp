// Data sync between installations of one account against the real service: the same hosts,
// credentials and AI keys arrive; conflicting pushes lose nothing; a blob that cannot be read
// is never replaced.

#include "account/session_store.h"
#include "account_fixture.h"
#include "service_process.h"
#include "store/ai_key_map.h"
#include "store/hosts_file.h"
#include "store/json_text.h"
#include "store/secret_store.h"

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// The address is derived from the name, so host("h1", "web") points at "web.example", and renaming
// a host under the same id changes two fields at once.
Json host(std::string const& id, std::string const& name)
{
    return Json { { "id", id }, { "name", name }, { "host", name + ".example" } };
}

// Two installations with separate data folders share one service process and one account. Members
// are destroyed in reverse order, so both apps go before the service, and the temporary home that
// holds their folders goes last.
class DataSync : public ::testing::Test {
protected:
    TempHome home;
    ServiceProcess service;
    AccountApp first { home.home() / "first" };
    AccountApp second { home.home() / "second" };
    Json const preferences { { "vantrel.theme", "dark" } };

    // Each app needs the service address before its first request, and the account must be
    // registered before the second app can log in to it. Registering also signs the first app in,
    // which is why the tests push from it without a login.
    void SetUp() override
    {
        for (auto* app : { &first, &second })
            app->call("account_set_api_base_url", { { "url", base_url(service.port()) } });
        ASSERT_EQ(first.call("account_register", { { "email", "sync@example.com" }, { "password", "correct horse" } })["ok"], true);
        ASSERT_EQ(second.call("account_login", { { "email", "sync@example.com" }, { "password", "correct horse" } })["ok"], true);
    }

    // The store functions take no installation argument, so the app has to be activated right
    // before they are used. A failed ASSERT leaves just this helper, and the test body goes on.
    void save_hosts(AccountApp& app, Json hosts)
    {
        app.activate();
        ASSERT_TRUE(store::save_hosts(hosts));
    }

    void set_cred(AccountApp& app, std::string const& id, Json cred)
    {
        app.activate();
        ASSERT_TRUE(store::secret_set(store::app_service, id, cred.dump()));
    }

    Json hosts_of(AccountApp& app)
    {
        app.activate();
        return store::load_hosts().value();
    }

    // Gives no value when the store has no entry for the id, so a missing credential can be told
    // from one stored as an empty object.
    std::optional<Json> cred_of(AccountApp& app, std::string const& id)
    {
        app.activate();
        auto stored = store::secret_get(store::app_service, id);
        if (!stored)
            return std::nullopt;
        return store::read_json(*stored).value();
    }

    Json push(AccountApp& app) { return app.call("account_push", { { "preferences", preferences } }); }
};

}

TEST_F(DataSync, ASecondInstallationPullsTheSameHostsCredentialsAndKeys)
{
    // The third host takes an id that collides with the stored session, which the pull on the
    // second installation must leave alone.
    save_hosts(first, Json::array({ host("h1", "web"), host("h2", "db"), host("__account_session__", "odd") }));
    set_cred(first, "h1", { { "password", "pw1" } });
    // An empty credential must arrive as no entry at all, which cred_of(second, "h2") checks
    // below.
    set_cred(first, "h2", Json::object());
    first.activate();
    ASSERT_TRUE(store::ai_key_store("openai", "sk-1"));

    // A new account holds version 0, which is also the version a new session asks with.
    auto const before = hosts_of(first);
    EXPECT_EQ(first.call("account_pull"), (Json { { "ok", true }, { "unchanged", true }, { "preferences", Json::object() } }));
    EXPECT_EQ(hosts_of(first), before);
    EXPECT_EQ(push(first), (Json { { "ok", true }, { "version", 1 } }));
    // The content is the same as in the push before, so the version stays at 1 instead of rising
    // to 2.
    EXPECT_EQ(push(first), (Json { { "ok", true }, { "version", 1 }, { "unchanged", true } }));

    // The second one had a host of its own; the pulled list replaces it, with its credential.
    save_hosts(second, Json::array({ host("old", "gone") }));
    set_cred(second, "old", { { "password", "stale" } });
    EXPECT_EQ(second.call("account_pull"), (Json { { "ok", true }, { "preferences", preferences } }));
    EXPECT_EQ(hosts_of(second), hosts_of(first));
    EXPECT_EQ(cred_of(second, "h1"), (Json { { "password", "pw1" } }));
    EXPECT_FALSE(cred_of(second, "h2"));
    EXPECT_FALSE(cred_of(second, "old"));
    second.activate();
    EXPECT_EQ(store::ai_keys_load(), (store::AiKeyMap { { "openai", "sk-1" } }));
    // A host named like the store's own entries touches none of them: still signed in after a restart.
    EXPECT_TRUE(store::secret_get(store::app_service, account::session_account));
    // A new app over the second one's folder has just what was stored there, so being logged in
    // proves that the session entry survived the pull.
    AccountApp restarted { home.home() / "second" };
    EXPECT_EQ(restarted.call("account_status")["loggedIn"], true);
    // Both sides are now at version 1. An unchanged pull returns empty preferences, not the ones
    // that were pushed.
    EXPECT_EQ(second.call("account_pull"), (Json { { "ok", true }, { "unchanged", true }, { "preferences", Json::object() } }));
    // After a pull that applied data the next push uploads even without a change.
    EXPECT_EQ(push(second), (Json { { "ok", true }, { "version", 2 } }));
}

TEST_F(DataSync, TwoInstallationsPushingAgainstEachOtherLoseNoHost)
{
    first.call("account_pull");
    second.call("account_pull");
    save_hosts(first, Json::array({ host("a", "alpha"), host("shared", "from-first") }));
    set_cred(first, "a", { { "password", "pa" } });
    first.activate();
    ASSERT_TRUE(store::ai_key_store("openai", "sk-first"));
    EXPECT_EQ(push(first), (Json { { "ok", true }, { "version", 1 } }));

    save_hosts(second, Json::array({ host("b", "beta"), host("shared", "from-second") }));
    set_cred(second, "b", { { "passphrase", "pb" } });
    second.activate();
    ASSERT_TRUE(store::ai_key_store("anthropic", "sk-second"));
    // Based on version 0: the service refuses, the copies are merged and go up as version 2;
    // the reply carries the merged preferences for the page.
    EXPECT_EQ(push(second), (Json { { "ok", true }, { "version", 2 }, { "preferences", preferences } }));
    // The pushing side's hosts come first in their own order, then those known just to the other
    // side. "shared" exists on both with different names and was in no earlier common version, and
    // the pushing side's entry wins.
    Json const merged = Json::array({ host("b", "beta"), host("shared", "from-second"), host("a", "alpha") });
    EXPECT_EQ(hosts_of(second), merged);
    EXPECT_EQ(cred_of(second, "a"), (Json { { "password", "pa" } }));

    EXPECT_EQ(first.call("account_pull")["ok"], true);
    EXPECT_EQ(hosts_of(first), merged);
    EXPECT_EQ(cred_of(first, "b"), (Json { { "passphrase", "pb" } }));
    first.activate();
    EXPECT_EQ(store::ai_keys_load(), (store::AiKeyMap { { "anthropic", "sk-second" }, { "openai", "sk-first" } }));
}

TEST_F(DataSync, AHostDeletedOnOneInstallationStaysDeletedWhileAnEditOnTheOtherIsKept)
{
    first.call("account_pull");
    save_hosts(first, Json::array({ host("gone", "old"), host("kept", "before") }));
    set_cred(first, "gone", { { "password", "pg" } });
    EXPECT_EQ(push(first)["version"], 1);
    // This pull makes version 1, with both hosts, the common base for the later merge.
    EXPECT_EQ(second.call("account_pull")["ok"], true);

    save_hosts(first, Json::array({ host("kept", "before") }));
    set_cred(first, "gone", Json::object());
    EXPECT_EQ(push(first)["version"], 2);

    // Still on version 1: the conflict merges against what both last had in common.
    save_hosts(second, Json::array({ host("gone", "old"), host("kept", "after") }));
    EXPECT_EQ(push(second)["version"], 3);
    // Against version 1, "gone" was removed by the first side and untouched by the second, so the
    // removal holds; "kept" was untouched by the first and edited by the second, so the edit
    // holds.
    Json const merged = Json::array({ host("kept", "after") });
    EXPECT_EQ(hosts_of(second), merged);
    EXPECT_FALSE(cred_of(second, "gone"));
    EXPECT_EQ(first.call("account_pull")["ok"], true);
    EXPECT_EQ(hosts_of(first), merged);
}

TEST_F(DataSync, ABlobThatCannotBeDecryptedIsNeverOverwritten)
{
    save_hosts(first, Json::array({ host("keep", "precious") }));
    EXPECT_EQ(push(first)["version"], 1);

    // The second installation holds a key that does not open the blob.
    second.state().account_session->enc_key_hex = std::string(64, 'a');
    save_hosts(second, Json::array({ host("mine", "local") }));
    EXPECT_EQ(second.call("account_pull"), (Json { { "error", "Could not decrypt your data (wrong password or corrupted blob)" } }));
    // A failed pull must not move the version up to 1, otherwise the next push would claim to be
    // based on a blob that was never read.
    EXPECT_EQ(second.state().account_session->version, 0);
    EXPECT_EQ(hosts_of(second), Json::array({ host("mine", "local") }));
    auto refused = push(second);
    EXPECT_TRUE(refused.contains("error")) << refused;
    EXPECT_FALSE(refused.contains("ok"));
    // Pulled again: still unreadable, still not replaced.
    EXPECT_EQ(second.call("account_pull")["error"], "Could not decrypt your data (wrong password or corrupted blob)");
    EXPECT_TRUE(push(second).contains("error"));
    // The current password given here is the right one, so the refusal cannot be blamed on it.
    EXPECT_TRUE(second.call("account_change_password", { { "currentPassword", "correct horse" }, { "newPassword", "battery staple" }, { "preferences", preferences } }).contains("error"));

    // The service still answers that version 1 is current, so none of the refused calls stored a
    // new one.
    EXPECT_EQ(first.call("account_pull"), (Json { { "ok", true }, { "unchanged", true }, { "preferences", Json::object() } }));
    // A fresh sign-in with the old password gets a working key and still finds the original host.
    AccountApp third { home.home() / "third" };
    third.call("account_set_api_base_url", { { "url", base_url(service.port()) } });
    third.call("account_login", { { "email", "sync@example.com" }, { "password", "correct horse" } });
    EXPECT_EQ(third.call("account_pull")["ok"], true);
    EXPECT_EQ(hosts_of(third), Json::array({ host("keep", "precious") }));
}

TEST_F(DataSync, CommandsWithoutASessionSayNotLoggedIn)
{
    first.call("account_logout");
    Json const prefs { { "preferences", Json::object() } };
    // The arguments are complete for each command, so the missing session is what gets reported.
    std::pair<char const*, Json> const calls[] = {
        { "account_pull", nullptr },
        { "account_push", prefs },
        { "account_change_password", { { "currentPassword", "a" }, { "newPassword", "bbbbbbbb" }, { "preferences", Json::object() } } },
        { "account_delete_account", { { "password", "a" } } },
        { "account_verify_email", { { "code", "123456" } } },
        { "account_resend_verification", nullptr },
    };
    for (auto const& [command, args] : calls)
        EXPECT_EQ(first.call(command, args), (Json { { "error", "not logged in" } })) << command;
    // Even without a session the missing field is what gets reported, so arguments are checked
    // before the session.
    auto missing = first.call_raw("account_push", { { "args", Json::object() } });
    EXPECT_FALSE(missing.resolved);
    EXPECT_EQ(missing.error, "invalid args `args` for command `account_push`: missing field `preferences`");
}
