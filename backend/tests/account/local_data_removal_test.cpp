// Removing a previous account's data from this device: hosts, every credential and the AI keys
// go in one rewrite; the store's own entries and other services' entries stay.

#include "account_fixture.h"
#include "store/ai_key_map.h"
#include "store/hosts_file.h"
#include "store/secret_store.h"

using namespace vantrel;
using namespace vantrel::testing;

namespace {

class LocalDataRemoval : public ::testing::Test {
protected:
    TempHome home;
    std::filesystem::path const data_home = home.home() / "data";
    AccountApp app { data_home };

    void SetUp() override
    {
        app.activate();
        ASSERT_TRUE(store::save_hosts(Json::array({ Json { { "id", "h-web" }, { "name", "web" } }, Json { { "id", "h-db" }, { "name", "db" } } })));
        ASSERT_TRUE(store::secret_set(store::app_service, "h-web", R"({"password":"web-secret"})"));
        // A credential whose host is no longer listed goes too.
        ASSERT_TRUE(store::secret_set(store::app_service, "h-gone", R"({"passphrase":"old"})"));
        ASSERT_TRUE(store::ai_keys_save({ { "openai", "sk-a" }, { "anthropic", "sk-b" } }));
        ASSERT_TRUE(store::secret_set(store::app_service, "__account_session__", "kept"));
        ASSERT_TRUE(store::secret_set("org.example.other", "h-web", "kept"));
    }
};

TEST_F(LocalDataRemoval, EmptiesHostsCredentialsAndAiKeysAndKeepsTheStoresOwnEntries)
{
    EXPECT_EQ(app.call("account_remove_local_data"), (Json { { "ok", true } }));
    app.activate();
    EXPECT_EQ(store::load_hosts().value(), Json::array());
    for (auto id : { "h-web", "h-db", "h-gone" })
        EXPECT_FALSE(store::secret_get(store::app_service, id)) << id;
    EXPECT_TRUE(store::ai_keys_load().empty());
    EXPECT_EQ(store::secret_get(store::app_service, "__account_session__"), "kept");
    EXPECT_EQ(store::secret_get("org.example.other", "h-web"), "kept");
}

TEST_F(LocalDataRemoval, AStoreThatCannotBeWrittenReportsTheFailureAndKeepsTheHosts)
{
    // A key file that cannot be read: the store refuses every change rather than rekey.
    auto const key = data_home / "com.vantrel.app" / "secure-store.key";
    auto const aside = data_home / "com.vantrel.app" / "key-aside";
    std::filesystem::rename(key, aside);
    std::filesystem::create_directory(key);
    auto reply = app.call("account_remove_local_data");
    std::filesystem::remove(key);
    std::filesystem::rename(aside, key);
    ASSERT_TRUE(reply.contains("error")) << reply.dump();
    EXPECT_TRUE(reply["error"].get<std::string>().starts_with("Could not remove the data on this device: ")) << reply.dump();
    app.activate();
    EXPECT_EQ(store::load_hosts().value().size(), 2u);
    EXPECT_EQ(store::secret_get(store::app_service, "h-web"), R"({"password":"web-secret"})");
}
}
