/*
 * Checks the rules for plugin ids, versions and manifests, and how the on/off state of plugins is
 * kept on disk. The rules are tested by direct calls over tables of cases. The state tests mostly
 * toggle through the command dispatcher, then look at the text of the file and at the map that
 * read_plugin_state parses from it. They need no installed plugin, because a toggle creates a
 * missing entry by itself.
 */
#include "plugins_fixture.h"

#include "plugins/plugin_manifest.h"
#include "plugins/plugin_paths.h"
#include "plugins/plugin_state.h"

#include <sys/stat.h>

namespace vantrel::testing {
namespace {

using plugins::VersionOrder;

// An id is refused when it is empty, is exactly "." or "..", or holds a slash, a backslash or a
// NUL; a space, accents and "..." pass. The NUL case gives its length, since a plain literal would
// end at "a", which is a valid id.
TEST(PluginId, FollowsTheIdRules)
{
    struct Case {
        std::string id;
        bool valid;
    } const cases[] = {
        { "a.b", true }, { "-", true }, { " ", true }, { "Été", true }, { "...", true },
        { "", false }, { ".", false }, { "..", false }, { "a/b", false }, { "a\\b", false },
        { std::string("a\0b", 3), false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(plugins::is_valid_plugin_id(c.id), c.valid);
    }
}

// A part that is missing or does not parse counts as 0, and parts after the third are ignored. So
// "v1.0.0" reads as 0.0.0 and is less than "0.1.0", "1..2" reads as 1.0.2, and a number too big
// for 64 bits falls to 0 instead of the largest value. One sign is taken, which puts "-1" below
// "0", but "+-2" does not parse and is 0.
TEST(PluginVersion, ComparesTheFirstThreeNumbers)
{
    struct Case {
        char const* a;
        char const* b;
        VersionOrder order;
    } const cases[] = {
        { "1.10", "1.9", VersionOrder::Greater },
        { "1.2", "1.2.0", VersionOrder::Equal },
        { "1.2.0.7", "1.2", VersionOrder::Equal },
        { "1.2.3", "1.2.3.4", VersionOrder::Equal },
        { "1.0.0-beta", "1.0.0", VersionOrder::Equal },
        { "01.2", "1.2", VersionOrder::Equal },
        { "1.2.x", "1.2.0", VersionOrder::Equal },
        { "-1", "0", VersionOrder::Less },
        { "+2", "2", VersionOrder::Equal },
        { "+-2", "0", VersionOrder::Equal },
        { "v1.0.0", "0.1.0", VersionOrder::Less },
        { " 1", "0", VersionOrder::Equal },
        { "1..2", "1.0.2", VersionOrder::Equal },
        { "99999999999999999999", "0", VersionOrder::Equal },
        { "-9223372036854775808", "-9223372036854775807", VersionOrder::Less },
        { "1.3", "1.2", VersionOrder::Greater },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(plugins::compare_versions(c.a, c.b), c.order);
    }
}

// The first four manifests lack a usable field: one is absent, one empty, one a number instead of
// a string, and one manifest is no object at all. Two of them also carry the id "..", yet report
// the missing fields, because that check comes first.
TEST(PluginManifest, RefusesIncompleteManifestsBeforeInvalidIds)
{
    auto const required = "manifest.json is missing required fields (id, name, version, main)";
    struct Case {
        Json manifest;
        char const* error;
    } const cases[] = {
        { Json { { "id", ".." }, { "version", "1" }, { "main", "a.js" } }, required },
        { Json { { "id", ".." }, { "name", "n" }, { "version", "1" }, { "main", "" } }, required },
        { Json { { "id", "a" }, { "name", "n" }, { "version", 1 }, { "main", "a.js" } }, required },
        { Json::array(), required },
        { Json { { "id", ".." }, { "name", "n" }, { "version", "1" }, { "main", "a.js" } }, "Invalid plugin id" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.manifest.dump());
        auto result = plugins::validate_manifest(c.manifest);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
    }
    // Unknown fields such as "extra" do not make a manifest invalid.
    auto valid = plugins::validate_manifest(Json { { "id", "a" }, { "name", "n" }, { "version", "1.0" }, { "main", "a.js" }, { "extra", 1 } });
    ASSERT_TRUE(valid);
    EXPECT_EQ(valid.value().id, "a");
    EXPECT_EQ(valid.value().version, "1.0");
}

using PluginStateTest = PluginsTest;

TEST_F(PluginStateTest, TogglingWritesThePrettyStateFile)
{
    EXPECT_EQ(toggle("b", false), Json({ { "success", true } }));
    auto const written = read_text(state_file());
    auto const installed_at = plugins::read_plugin_state().at("b").installed_at;
    EXPECT_EQ(written, "{\n  \"b\": {\n    \"enabled\": false,\n    \"installedAt\": \"" + installed_at + "\"\n  }\n}");
    // Parsing and printing give the same text back only for a plain decimal number, without
    // padding or leading zeros.
    EXPECT_EQ(installed_at, std::to_string(std::stoll(installed_at)));

    // A later toggle changes only `enabled`; the map parses back to what was written. The
    // file is replaced by a rename, never rewritten in place, and no temporary stays.
    struct stat before {};
    ASSERT_EQ(::stat(state_file().c_str(), &before), 0);
    EXPECT_EQ(toggle("b", true), Json({ { "success", true } }));
    struct stat after {};
    ASSERT_EQ(::stat(state_file().c_str(), &after), 0);
    // Writing in place would keep the inode number; a rename brings in that of the temporary file.
    EXPECT_NE(before.st_ino, after.st_ino);
    for (auto const& entry : std::filesystem::directory_iterator(m_home.app_data()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".plugins-state.json.tmp")) << entry.path();
    EXPECT_EQ(toggle("a", true), Json({ { "success", true } }));
    auto const state = plugins::read_plugin_state();
    // Adding "a" must leave "b" with its new flag and its first install time.
    EXPECT_EQ(state.at("b"), (plugins::PluginStateEntry { true, installed_at }));
    EXPECT_TRUE(state.at("a").enabled);
    ASSERT_TRUE(plugins::write_plugin_state({}));
    EXPECT_EQ(read_text(state_file()), "{}");
}

TEST_F(PluginStateTest, MalformedStateReadsAsEmpty)
{
    struct Case {
        char const* text;
        std::size_t entries;
    } const cases[] = {
        { R"({"a": {"enabled": false, "installedAt": "1", "note": 3}})", 1 },
        { R"({"a": {"enabled": false, "installedAt": "1"}, "b": {"enabled": true}})", 0 },
        { R"({"a": {"enabled": "no", "installedAt": "1"}})", 0 },
        { R"({"a": {"enabled": false, "enabled": true, "installedAt": "1"}})", 0 },
        { R"([])", 0 },
        { R"({"a": )", 0 },
    };
    // One bad entry empties the whole map: in the second case "b" lacks installedAt, and the
    // well-formed "a" goes with it. A repeated key is refused too, while an unknown one such as
    // "note" is let through.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        write_text(state_file(), c.text);
        EXPECT_EQ(plugins::read_plugin_state().size(), c.entries);
    }
}

TEST_F(PluginStateTest, AnUnreadableStateFileIsKeptAsideBeforeTheNextWrite)
{
    // Without installedAt this reads as an empty map, so the toggle would otherwise write over
    // text that a user might still want back.
    write_text(state_file(), "{\"a\": {\"enabled\": false}}");
    EXPECT_EQ(toggle("b", false), Json({ { "success", true } }));
    std::vector<std::string> kept;
    for (auto const& entry : std::filesystem::directory_iterator(m_home.app_data()))
        if (entry.path().filename().string().starts_with("plugins-state.json.unreadable-"))
            kept.push_back(read_text(entry.path()));
    EXPECT_EQ(kept, std::vector<std::string> { "{\"a\": {\"enabled\": false}}" });
    EXPECT_EQ(plugins::read_plugin_state().size(), 1u);
}

TEST_F(PluginStateTest, TogglingAndUninstallingRefuseInvalidIds)
{
    for (auto const* id : { "..", ".", "", "a/b" }) {
        SCOPED_TRACE(id);
        EXPECT_EQ(toggle(id, true), Json({ { "success", false }, { "error", "Invalid plugin ID" } }));
        EXPECT_EQ(run("plugins_uninstall", { { "pluginId", id } }), Json({ { "success", false }, { "error", "Invalid plugin ID" } }));
        // Reading code answers an invalid id with null, not with an error record.
        EXPECT_EQ(read_code(id), Json(nullptr));
    }
    // The refusal comes before any write, so not even an empty state file appears.
    EXPECT_FALSE(std::filesystem::exists(state_file()));
}

}
}
