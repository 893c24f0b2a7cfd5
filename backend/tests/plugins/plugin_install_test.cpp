#include "plugin_package.h"
#include "plugins_fixture.h"

#include "plugins/plugin_install.h"
#include "plugins/plugin_state.h"

#include <sys/stat.h>

#include <future>

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

Json failure(std::string const& text)
{
    return Json { { "success", false }, { "error", text } };
}

Json completed(std::string const& id, std::string const& version, bool updated, bool downgraded, std::optional<std::string> old_version = std::nullopt)
{
    Json reply { { "success", true }, { "manifest", manifest_json(id, version) }, { "updated", updated }, { "downgraded", downgraded } };
    if (old_version)
        reply["oldVersion"] = *old_version;
    return reply;
}

using PluginInstallTest = PluginsTest;

TEST_F(PluginInstallTest, RepliesForNewSameUpgradeDowngradeAndLostManifest)
{
    EXPECT_EQ(install_bytes(plugin_package("p", "1.2.0"), "Tool.VTPLUGIN"), completed("p", "1.2.0", false, false));
    auto const first = plugins::read_plugin_state().at("p");
    EXPECT_TRUE(first.enabled);

    // The same version, spelt differently: nothing changes, installedAt included.
    EXPECT_EQ(install_bytes(plugin_package("p", "1.2"), std::nullopt),
        Json({ { "success", true }, { "manifest", manifest_json("p", "1.2") }, { "alreadyUpToDate", true } }));
    EXPECT_EQ(plugins::read_plugin_state().at("p"), first);
    EXPECT_EQ(read_text(store() / "p" / "manifest.json"), manifest_json("p", "1.2.0").dump());

    // A disabled plugin stays disabled through an upgrade and a downgrade.
    EXPECT_EQ(toggle("p", false), Json({ { "success", true } }));
    EXPECT_EQ(install_bytes(plugin_package("p", "1.3", "v13")), completed("p", "1.3", true, false, "1.2.0"));
    EXPECT_EQ(install_bytes(plugin_package("p", "1.1", "v11")), completed("p", "1.1", true, true, "1.3"));
    EXPECT_FALSE(plugins::read_plugin_state().at("p").enabled);
    EXPECT_EQ(read_text(store() / "p" / "index.js"), "v11");

    // A folder without its manifest is replaced by any version, as no upgrade.
    fs::remove(store() / "p" / "manifest.json");
    EXPECT_EQ(install_bytes(plugin_package("p", "1.1")), completed("p", "1.1", false, false));
    EXPECT_EQ(store_contents(), std::vector<std::string> { "plugins/p" });
}

TEST_F(PluginInstallTest, AnEntryLeftByEnablingDoesNotCountAsAnEarlierInstall)
{
    EXPECT_EQ(toggle("q", false), Json({ { "success", true } }));
    EXPECT_EQ(install_bytes(plugin_package("q", "1")), completed("q", "1", false, false));
    EXPECT_TRUE(plugins::read_plugin_state().at("q").enabled);
}

TEST_F(PluginInstallTest, BadPackagesFailWithTheirTextsAndLeaveNothing)
{
    auto const manifest = manifest_json("p", "1").dump();
    auto const required = "manifest.json is missing required fields (id, name, version, main)";
    struct Case {
        char const* what;
        std::string bytes;
        std::string error;
        std::optional<std::string> file_name { "p.vtplugin" };
    } const cases[] = {
        { "wrong extension", plugin_package("p", "1"), "File must have .vtplugin extension", "p.zip" },
        { "empty", "", "Empty plugin file" },
        { "not a zip", "this is no archive", "Invalid plugin archive: Not a zip archive" },
        { "manifest in a top folder", make_zip({ { "p/manifest.json", manifest }, { "p/index.js", "" } }), "Missing manifest.json in plugin archive" },
        { "manifest not UTF-8", make_zip({ { "manifest.json", "{\"id\": \"\xff\"}" } }), "Cannot read manifest.json" },
        { "manifest not JSON", make_zip({ { "manifest.json", "{" } }), "Invalid manifest.json: EOF while parsing an object at line 1 column 1" },
        { "no name", make_zip({ { "manifest.json", R"({"id":"p","version":"1","main":"index.js"})" } }), required },
        { "id ..", make_zip({ { "manifest.json", manifest_json("..", "1").dump() }, { "index.js", "" } }), "Invalid plugin id" },
        { "main missing", make_zip({ { "manifest.json", manifest } }), "Invalid plugin main entry: index.js" },
        { "main a folder", make_zip({ { "manifest.json", manifest_json("p", "1", "lib").dump() }, { "lib/", "" } }), "Invalid plugin main entry: lib" },
        { "main outside", make_zip({ { "manifest.json", manifest_json("p", "1", "../../p2/index.js").dump() }, { "index.js", "" } }),
            "Invalid plugin main entry: ../../p2/index.js" },
        { "main absolute", make_zip({ { "manifest.json", manifest_json("p", "1", "/etc/hostname").dump() }, { "index.js", "" } }),
            "Invalid plugin main entry: /etc/hostname" },
        { "climbing entry", make_zip({ { "manifest.json", manifest }, { "index.js", "" }, { "../evil", "x" } }),
            "extract plugin: entry \"../evil\" leads outside the plugin folder" },
        { "climbing deeper", make_zip({ { "manifest.json", manifest }, { "index.js", "" }, { "lib/../../evil", "x" } }),
            "extract plugin: entry \"lib/../../evil\" leads outside the plugin folder" },
        { "absolute entry", make_zip({ { "manifest.json", manifest }, { "index.js", "" }, { "/tmp/evil", "x" } }),
            "extract plugin: entry \"/tmp/evil\" leads outside the plugin folder" },
        { "backslashes", make_zip({ { "manifest.json", manifest }, { "index.js", "" }, { "..\\evil", "x" } }),
            "extract plugin: entry \"..\\evil\" leads outside the plugin folder" },
        { "link entry", make_zip({ { "manifest.json", manifest }, { "index.js", "/etc/passwd", S_IFLNK | 0777 } }),
            "extract plugin: entry \"index.js\" is a symbolic link" },
        { "fifo entry", make_zip({ { "manifest.json", manifest }, { "index.js", "" }, { "pipe", "", S_IFIFO | 0644 } }),
            "extract plugin: entry \"pipe\" is not a file or a folder" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(install_bytes(c.bytes, c.file_name), failure(c.error));
        EXPECT_EQ(store_contents(), std::vector<std::string> {});
    }
    for (auto const& outside : { m_home.app_data() / "evil", m_home.data_home() / "evil", m_home.home().parent_path() / "evil", fs::path("/tmp/evil") })
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << outside;
    EXPECT_FALSE(fs::exists(state_file()));

    auto bad_base64 = run("plugins_install_from_buffer", { { "args", { { "dataB64", "abc" } } } });
    EXPECT_EQ(bad_base64, failure("decode plugin bytes: not valid padded base64"));
}

TEST_F(PluginInstallTest, PermissionBitsAreKeptWithoutSetuidSetgidOrSticky)
{
    auto package = make_zip({ { "manifest.json", manifest_json("p", "1").dump() }, { "index.js", "", S_IFREG | 04755 },
        { "bin/tool", "", S_IFREG | 02775 }, { "data", "", S_IFREG | 01600 } });
    ASSERT_EQ(install_bytes(package), completed("p", "1", false, false));
    auto const umask_bits = [] { auto old = ::umask(0); ::umask(old); return old; }();
    struct Case {
        char const* name;
        mode_t mode;
    } const cases[] = { { "index.js", 0755 }, { "bin/tool", 0775 }, { "data", 0600 } };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        struct stat info {};
        ASSERT_EQ(::stat((store() / "p" / c.name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode & ~umask_bits);
    }
}

TEST_F(PluginInstallTest, BoundsOnPackageSizeEntriesAndExtractedSize)
{
    auto const manifest = manifest_json("p", "1").dump();
    std::vector<PackageEntry> many { { "manifest.json", manifest }, { "index.js", "" } };
    for (int i = 0; i < 5; ++i)
        many.push_back({ "f" + std::to_string(i), "x" });
    auto const bomb = make_zip({ { "manifest.json", manifest }, { "index.js", "" }, { "zeros", std::string(2u << 20, '\0') } });
    struct Case {
        char const* what;
        std::string bytes;
        plugins::ExtractLimits limits;
        char const* error;
    } const cases[] = {
        { "package size", plugin_package("p", "1"), { .package_bytes = 100 }, "extract plugin: package is larger than 100 bytes" },
        { "entries", make_zip(many), { .entries = 6 }, "extract plugin: package holds more than 6 entries" },
        { "extracted size", bomb, { .extracted_bytes = 1u << 20 }, "extract plugin: extracted contents exceed 1048576 bytes" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = plugins::install_from_archive(c.bytes, c.limits);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(store_contents(), std::vector<std::string> {});
    }
}

// A package sent as text is measured by its text: one too large is refused without being
// decoded, even when its text would not decode at all.
TEST_F(PluginInstallTest, APackageSentAsTextIsMeasuredBeforeItIsDecoded)
{
    plugins::ExtractLimits const limits { .package_bytes = 100 };
    struct Case {
        char const* what;
        std::string text;
        char const* error;
    } const cases[] = {
        { "too long and not base64", std::string(136, 'A') + "!!!!", "extract plugin: package is larger than 100 bytes" },
        { "one byte over", base64_encode(std::string(101, 'x')), "extract plugin: package is larger than 100 bytes" },
        { "at the bound", base64_encode(std::string(100, 'x')), "Invalid plugin archive: " },
        { "short and not base64", "AAA!", "decode plugin bytes: not valid padded base64" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = plugins::install_from_buffer("p.vtplugin", c.text, limits);
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
    }
}

// Installing takes seconds for a large package: the caller's thread (the window's) is free
// at once, and answers other commands meanwhile.
TEST_F(PluginInstallTest, InstallsLeaveTheCallersThreadFree)
{
    std::string noise(1u << 20, '\0');
    std::uint32_t state = 12345;
    for (auto& byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    auto const package = make_zip({ { "manifest.json", manifest_json("large", "1").dump() }, { "index.js", "" }, { "noise.bin", noise } });
    struct Case {
        char const* command;
        Json payload;
    } const cases[] = {
        { "plugins_install_from_buffer", { { "args", { { "dataB64", base64_encode(package) }, { "fileName", "large.vtplugin" } } } } },
        { "plugins_install", { { "filePath", (m_home.home() / "large.vtplugin").string() } } },
    };
    write_text(m_home.home() / "large.vtplugin", package);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.command);
        fs::remove_all(store() / "large");
        std::promise<Outcome> promise;
        auto installed = promise.get_future();
        m_dispatcher.handle(ipc::Invocation { c.command, c.payload.dump(), nullptr, std::make_unique<PromiseReply>(std::move(promise)) });
        EXPECT_NE(installed.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_TRUE(run("plugins_list", Json::object()).is_array());
        ASSERT_EQ(installed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        auto const outcome = installed.get();
        EXPECT_EQ(outcome.value, completed("large", "1", false, false)) << outcome.error;
        EXPECT_EQ(read_text(store() / "large" / "noise.bin"), noise);
    }
}

TEST_F(PluginInstallTest, AZipBombAtTheDefaultBoundIsRefusedBeforeAnythingIsWritten)
{
    plugins::ExtractLimits const defaults;
    auto const bomb = make_zip({ { "manifest.json", manifest_json("p", "1").dump() }, { "index.js", "" },
        { "zeros", std::string(defaults.extracted_bytes + 1, '\0') } });
    ASSERT_LT(bomb.size(), defaults.package_bytes);
    EXPECT_EQ(install_bytes(bomb), failure("extract plugin: extracted contents exceed " + std::to_string(defaults.extracted_bytes) + " bytes"));
    EXPECT_EQ(store_contents(), std::vector<std::string> {});
}

TEST_F(PluginInstallTest, AFailedUpgradeLeavesTheOldVersionWorking)
{
    ASSERT_EQ(install_bytes(plugin_package("p", "1", "old code")), completed("p", "1", false, false));
    auto const state = plugins::read_plugin_state();
    auto const manifest = manifest_json("p", "2").dump();
    std::string const upgrades[] = {
        make_zip({ { "manifest.json", manifest } }),
        make_zip({ { "manifest.json", manifest }, { "index.js", "" }, { "../evil", "x" } }),
    };
    for (auto const& upgrade : upgrades) {
        EXPECT_EQ(install_bytes(upgrade)["success"], false);
        EXPECT_EQ(read_code("p"), Json("old code"));
        EXPECT_EQ(store_contents(), std::vector<std::string> { "plugins/p" });
        EXPECT_EQ(plugins::read_plugin_state(), state);
    }
}

class PluginFolderInstallTest : public PluginsTest {
protected:
    Json install_path(fs::path const& path) { return run("plugins_install", { { "filePath", path.string() } }); }

    fs::path plugin_folder(fs::path const& folder, std::string const& id)
    {
        write_text(folder / "manifest.json", manifest_json(id, "1").dump());
        write_text(folder / "index.js", "code of " + id);
        return folder;
    }

    fs::path m_source { m_home.home() / "src" };
};

TEST_F(PluginFolderInstallTest, FoldersAndPackageFiles)
{
    EXPECT_EQ(install_path(m_home.home() / "nothing"), failure("File not found"));
    write_text(m_home.home() / "p.zip", plugin_package("p", "1"));
    EXPECT_EQ(install_path(m_home.home() / "p.zip"), failure("File must have .vtplugin extension"));
    write_text(m_home.home() / "P.VtPlugin", plugin_package("p", "1"));
    EXPECT_EQ(install_path(m_home.home() / "P.VtPlugin"), completed("p", "1", false, false));

    // An outer folder with one plugin folder inside installs from that folder.
    plugin_folder(m_source / "inner", "q");
    write_text(m_source / "inner" / "lib" / "util.js", "util");
    EXPECT_EQ(install_path(m_source), completed("q", "1", false, false));
    EXPECT_EQ(read_text(store() / "q" / "lib" / "util.js"), "util");
    EXPECT_EQ(read_code("q"), Json("code of q"));

    // Two plugin folders and no manifest of its own: no root.
    plugin_folder(m_source / "other", "r");
    EXPECT_EQ(install_path(m_source), failure("Missing manifest.json in plugin folder"));

    write_text(m_source / "manifest.json", "{");
    EXPECT_EQ(install_path(m_source), failure("Invalid manifest.json"));
}

TEST_F(PluginFolderInstallTest, LinksInTheFolderAreNotFollowed)
{
    plugin_folder(m_source, "p");
    fs::create_directory_symlink(m_source, m_source / "loop");
    auto reply = install_path(m_source);
    EXPECT_EQ(reply, failure("copy plugin: " + (m_source / "loop").string() + " is a symbolic link, which is not copied"));
    EXPECT_EQ(store_contents(), std::vector<std::string> {});

    fs::remove(m_source / "loop");
    write_text(m_home.home() / "secret", "secret");
    fs::create_symlink(m_home.home() / "secret", m_source / "data");
    EXPECT_EQ(install_path(m_source)["success"], false);
    EXPECT_EQ(store_contents(), std::vector<std::string> {});
}

}
}
