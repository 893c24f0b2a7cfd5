/*
 * Drives the `ai_keys_get` and `ai_keys_set` commands together with the store functions beneath
 * them, and checks that both work on the same data. All providers share one secret entry,
 * `__ai_keys__`, which holds a JSON object from provider to key. The tests read that entry raw to
 * check its exact text, and overwrite it with damaged text to see how the readers cope. Command
 * results come back as an `Outcome`, with a `resolved` flag, a `value` and an `error`.
 */
#include "store/ai_key_map.h"
#include "store/secret_store.h"

#include "store_test_support.h"
#include "support/temp_home.h"

#include <thread>

namespace vantrel::testing {
namespace {

class AiKeysCommands : public ::testing::Test {
protected:
    Outcome get(std::string const& provider) { return m_commands.call("ai_keys_get", Json { { "provider", provider } }); }
    Outcome set(std::string const& provider, std::string const& key)
    {
        return m_commands.call("ai_keys_set", Json { { "provider", provider }, { "key", key } });
    }
    // Goes around the key map code to the raw entry, so a test sees the exact text and not a
    // parsed map.
    static std::optional<std::string> stored_map() { return store::secret_get(store::app_service, "__ai_keys__"); }

    TempHome m_home;
    StoreCommands m_commands;
};

TEST_F(AiKeysCommands, KeysAreKeptPerProviderInOneSortedEntry)
{
    // A provider without a key answers null, which differs from the empty text checked further
    // down.
    EXPECT_EQ(get("openai").value, nullptr);
    // anthropic is set twice, so an-2 must replace an-1, and the empty openai key must stay as an
    // entry.
    for (auto [provider, key] : { std::pair { "openrouter", "or-1" }, { "anthropic", "an-1" }, { "openai", "" }, { "anthropic", "an-2" } }) {
        auto stored = set(provider, key);
        ASSERT_TRUE(stored.resolved) << stored.error;
        EXPECT_EQ(stored.value, nullptr);
    }
    EXPECT_EQ(stored_map(), R"({"anthropic":"an-2","openai":"","openrouter":"or-1"})");
    EXPECT_EQ(get("anthropic").value, "an-2");
    EXPECT_EQ(get("openai").value, "");
    // Provider names are matched with their case: `Anthropic` finds nothing although `anthropic`
    // has a key.
    EXPECT_EQ(get("Anthropic").value, nullptr);
}

TEST_F(AiKeysCommands, AnUnreadableMapReadsEmpty)
{
    // The third text is valid JSON with a usable openai key, but the number under `other` makes
    // the whole map read as empty.
    for (std::string value : { "not json", "[\"x\"]", R"({"openai":"k","other":5})" }) {
        ASSERT_TRUE(store::secret_set(store::app_service, "__ai_keys__", value).ok());
        EXPECT_EQ(get("openai").value, nullptr) << value;
        EXPECT_TRUE(store::ai_keys_load().empty());
    }
}

TEST_F(AiKeysCommands, SavingTheWholeMapReplacesIt)
{
    ASSERT_TRUE(set("openai", "old").resolved);
    // openai is not in the new map, so its old key must go: a save does not merge.
    ASSERT_TRUE(store::ai_keys_save({ { "openrouter", "r" }, { "anthropic", "a" } }).ok());
    EXPECT_EQ(stored_map(), R"({"anthropic":"a","openrouter":"r"})");
    EXPECT_EQ(get("openai").value, nullptr);
}

// Each set reads, changes and writes the map: without one lock around all three, keys
// written at the same time by other threads would vanish.
TEST_F(AiKeysCommands, ConcurrentSetsKeepEveryProvider)
{
    constexpr int writers = 64;
    std::vector<std::thread> threads;
    for (int i = 0; i < writers; ++i)
        threads.emplace_back([i] { EXPECT_TRUE(store::ai_key_store("provider-" + std::to_string(i), "key-" + std::to_string(i)).ok()); });
    for (auto& thread : threads)
        thread.join();
    auto keys = store::ai_keys_load();
    // A lost update would leave fewer than 64 entries here; the loop below then checks that each
    // key sits under its own provider.
    EXPECT_EQ(keys.size(), static_cast<std::size_t>(writers));
    for (int i = 0; i < writers; ++i)
        EXPECT_EQ(get("provider-" + std::to_string(i)).value, "key-" + std::to_string(i));
}

TEST_F(AiKeysCommands, ArgumentsMustBeTexts)
{
    auto answer = m_commands.call("ai_keys_set", Json { { "provider", "openai" }, { "key", nullptr } });
    EXPECT_FALSE(answer.resolved);
    EXPECT_EQ(answer.error, "invalid args `key` for command `ai_keys_set`: invalid type: null, expected a string");
    answer = m_commands.call("ai_keys_get", Json { { "provider", true } });
    EXPECT_EQ(answer.error, "invalid args `provider` for command `ai_keys_get`: invalid type: boolean `true`, expected a string");
}

}
}
