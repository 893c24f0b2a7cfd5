/*
 * Exercises `creds_get` and `creds_set`, which keep one JSON value per host id as a secret of the
 * app's service. The tests write through the command and read the raw secret, or plant a raw
 * secret and read through the command, so both the stored text and the decoded answer are pinned
 * down. The rest covers rejections: arguments that do not decode, a stored text that is not JSON,
 * and a key file that cannot be read.
 */
#include "store/secret_store.h"

#include "store_test_support.h"
#include "support/temp_home.h"

namespace vantrel::testing {
namespace {

class CredsCommands : public ::testing::Test {
protected:
    Outcome get(std::string const& id) { return m_commands.call("creds_get", Json { { "id", id } }); }
    Outcome set(std::string const& id, Json cred) { return m_commands.call("creds_set", Json { { "id", id }, { "cred", std::move(cred) } }); }

    TempHome m_home;
    StoreCommands m_commands;
};

TEST_F(CredsCommands, AHostWithoutAnEntryAnswersNullAndAClearedOneAnEmptyObject)
{
    auto before = get("h1");
    ASSERT_TRUE(before.resolved) << before.error;
    // Null means that nothing was stored for the host; after the clearing below, the entry exists
    // and answers `{}` instead.
    EXPECT_EQ(before.value, nullptr);

    auto cleared = set("h1", Json::object());
    ASSERT_TRUE(cleared.resolved) << cleared.error;
    EXPECT_EQ(cleared.value, nullptr);
    EXPECT_EQ(get("h1").value, Json::object());
}

TEST_F(CredsCommands, StoresAnyValueAsCompactSortedJsonUnderTheHostId)
{
    struct Case {
        Json cred;
        std::string stored;
    };
    // Any JSON value is accepted, not just an object. The keys go in as password, passphrase and
    // come out sorted, without spaces; the accented letter is stored as plain UTF-8, not as an
    // escape.
    Case const cases[] = {
        { Json { { "password", "pw" }, { "passphrase", "" } }, R"({"passphrase":"","password":"pw"})" },
        { Json("just a string"), R"("just a string")" },
        { nullptr, "null" },
        { Json { { "password", "caf\u00e9 \"q\"" }, { "extra", { 1, 2 } } }, "{\"extra\":[1,2],\"password\":\"caf\u00e9 \\\"q\\\"\"}" },
    };
    for (auto const& entry : cases) {
        auto stored = set("0b7f3c8e-2d4a-4e51-9a6b-7c2f1d3e5a90", entry.cred);
        ASSERT_TRUE(stored.resolved) << stored.error;
        // Reads the secret directly under the host id, without a prefix, to compare the text
        // before any decoding.
        EXPECT_EQ(store::secret_get(store::app_service, "0b7f3c8e-2d4a-4e51-9a6b-7c2f1d3e5a90"), entry.stored);
        EXPECT_EQ(get("0b7f3c8e-2d4a-4e51-9a6b-7c2f1d3e5a90").value, entry.cred);
    }
}

TEST_F(CredsCommands, IdsAreExactAndEntriesIndependent)
{
    ASSERT_TRUE(set("Host", Json { { "password", "upper" } }).resolved);
    ASSERT_TRUE(set("host", Json { { "password", "lower" } }).resolved);
    // Clears only the lower-case id; `Host` must keep its password, which fails if ids are folded
    // to one case.
    ASSERT_TRUE(set("host", Json::object()).resolved);
    EXPECT_EQ(get("Host").value, Json({ { "password", "upper" } }));
    EXPECT_EQ(get("host").value, Json::object());
}

TEST_F(CredsCommands, AnEntryThatIsNotJsonRejectsWithTheReadersMessage)
{
    // The text breaks off after the colon, its 12th character, and that is the column the error
    // reports.
    ASSERT_TRUE(store::secret_set(store::app_service, "h1", "{\"password\":").ok());
    auto answer = get("h1");
    EXPECT_FALSE(answer.resolved);
    EXPECT_EQ(answer.error, "parse creds for h1: EOF while parsing a value at line 1 column 12");
}

TEST_F(CredsCommands, ArgumentsAreDecodedBeforeAnythingIsStored)
{
    struct Case {
        char const* command;
        Json payload;
        std::string error;
    };
    // Missing keys and a wrong type are both covered. The last case has a valid `cred`, so only
    // the number given as `id` can cause the rejection.
    Case const cases[] = {
        { "creds_get", Json::object(), "invalid args `id` for command `creds_get`: command creds_get missing required key id" },
        { "creds_set", Json { { "cred", Json::object() } }, "invalid args `id` for command `creds_set`: command creds_set missing required key id" },
        { "creds_set", Json { { "id", "h1" } }, "invalid args `cred` for command `creds_set`: command creds_set missing required key cred" },
        { "creds_set", Json { { "id", 5 }, { "cred", Json::object() } }, "invalid args `id` for command `creds_set`: invalid type: integer `5`, expected a string" },
    };
    for (auto const& entry : cases) {
        auto answer = m_commands.call(entry.command, entry.payload);
        EXPECT_FALSE(answer.resolved);
        EXPECT_EQ(answer.error, entry.error);
    }
    // None of the rejected calls may have got as far as creating the secrets file.
    EXPECT_FALSE(std::filesystem::exists(m_home.app_data() / "secrets.enc"));
}

TEST_F(CredsCommands, AStoreThatCannotBeWrittenRejectsTheSet)
{
    // A folder in the key file's place makes reading it fail even for root, whom file permissions
    // would not stop.
    std::filesystem::create_directories(m_home.app_data() / "secure-store.key");
    auto stored = set("h1", Json { { "password", "pw" } });
    EXPECT_FALSE(stored.resolved);
    EXPECT_EQ(stored.error, "read secure-store.key: Is a directory");
}

}
}
