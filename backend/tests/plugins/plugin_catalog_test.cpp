#include "plugin_package.h"
#include "plugins_fixture.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

class PluginCatalogTest : public PluginsTest {
protected:
    // A plugin folder put in place by hand, as only a damaged or hand-edited store holds it.
    void place(std::string const& folder, Json const& manifest, std::string const& code = "code")
    {
        write_text(store() / folder / "manifest.json", manifest.dump());
        write_text(store() / folder / "index.js", code);
    }

    Json list() { return run("plugins_list", Json::object()); }
};

TEST_F(PluginCatalogTest, ReadCodeGivesTheScriptOfEnabledContainedMainsOnly)
{
    place("p", manifest_json("p", "1"), "p code");
    EXPECT_EQ(read_code("p"), Json("p code"));

    EXPECT_EQ(toggle("p", false), Json({ { "success", true } }));
    EXPECT_EQ(read_code("p"), Json(nullptr));
    auto listed = list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["enabled"], false);
    EXPECT_EQ(toggle("p", true), Json({ { "success", true } }));

    write_text(m_home.home() / "outside.js", "outside");
    fs::create_directories(store() / "links");
    fs::create_symlink(m_home.home() / "outside.js", store() / "links" / "out.js");
    fs::create_symlink(store() / "p" / "index.js", store() / "links" / "in.js");
    write_text(store() / "links" / "real.js", "real");
    struct Case {
        char const* main;
        Json code;
    } const cases[] = {
        { "../p/index.js", nullptr },
        { "../../../home/outside.js", nullptr },
        { "out.js", nullptr },
        { "in.js", nullptr },
        { "missing.js", nullptr },
        { ".", nullptr },
        { "", nullptr },
        { "./real.js", "real" },
        { "sub/../real.js", nullptr },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.main);
        write_text(store() / "links" / "manifest.json", manifest_json("links", "1", c.main).dump());
        EXPECT_EQ(read_code("links"), c.code);
    }
}

TEST_F(PluginCatalogTest, ListShowsParsableFoldersWithTheStateOfTheManifestId)
{
    place("a", manifest_json("a", "1"));
    place("renamed", manifest_json("b", "2"));
    place("bad", manifest_json("c", "1"));
    write_text(store() / "bad" / "manifest.json", "not json");
    write_text(store() / "stray-file", "x");
    EXPECT_EQ(toggle("b", false), Json({ { "success", true } }));
    // Enabling an id that has never been installed makes an entry but lists nothing.
    EXPECT_EQ(toggle("ghost", true), Json({ { "success", true } }));

    std::map<std::string, Json> by_dir;
    for (auto const& plugin : list())
        by_dir[plugin["dir"].get<std::string>()] = plugin;
    ASSERT_EQ(by_dir.size(), 2u);
    auto const& a = by_dir.at((store() / "a").string());
    EXPECT_EQ(a["enabled"], true);
    EXPECT_EQ(a["manifest"], manifest_json("a", "1"));
    EXPECT_FALSE(a["installedAt"].get<std::string>().empty());
    auto const& renamed = by_dir.at((store() / "renamed").string());
    EXPECT_EQ(renamed["enabled"], false);
    EXPECT_EQ(renamed["manifest"]["id"], "b");
    // Read-code looks in the folder the id names.
    EXPECT_EQ(read_code("b"), Json(nullptr));
    EXPECT_TRUE(fs::exists(store() / "bad"));
}

TEST_F(PluginCatalogTest, UninstallRemovesFolderAndEntry)
{
    ASSERT_EQ(install_bytes(plugin_package("p", "1"))["success"], true);
    EXPECT_EQ(run("plugins_uninstall", { { "pluginId", "p" } }), Json({ { "success", true } }));
    EXPECT_FALSE(fs::exists(store() / "p"));
    EXPECT_EQ(read_text(state_file()), "{}");
    EXPECT_EQ(list(), Json::array());
    // Neither folder nor entry: still a success.
    EXPECT_EQ(run("plugins_uninstall", { { "pluginId", "never" } }), Json({ { "success", true } }));
}

TEST_F(PluginCatalogTest, ArgumentsThatDoNotDecodeRejectTheCall)
{
    auto outcome = call_command(m_dispatcher, "plugins_toggle", { { "pluginId", "p" }, { "enabled", "yes" } });
    EXPECT_FALSE(outcome.resolved);
    EXPECT_EQ(outcome.error, "invalid args `enabled` for command `plugins_toggle`: invalid type: string \"yes\", expected a boolean");
}

}
}
