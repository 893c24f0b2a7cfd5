#include "base/utf8.h"
#include "commands/update_schedule_commands.h"
#include "commands/util_commands.h"
#include "support/call_command.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <fstream>
#include <pwd.h>
#include <unistd.h>

using namespace vantrel;
using vantrel::testing::call_command;

namespace {

void write_file(std::filesystem::path const& path, std::string const& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class UtilCommandsTest : public ::testing::Test {
protected:
    UtilCommandsTest() { commands::register_util_commands(dispatcher); }

    Json call(char const* name)
    {
        auto outcome = call_command(dispatcher, name, Json::object());
        EXPECT_TRUE(outcome.resolved) << outcome.error;
        return outcome.value;
    }

    vantrel::testing::TempHome home;
    StateRegistry states;
    ipc::Dispatcher dispatcher { states };
};

TEST_F(UtilCommandsTest, BannerAndVersionIgnoreTheirPayload)
{
    EXPECT_EQ(call("ping"), "vantrel-gtkwebview v1.1.2");
    EXPECT_EQ(call("util_app_version"), "1.1.2");
    auto outcome = call_command(dispatcher, "ping", Json { { "anything", 1 } });
    EXPECT_EQ(outcome.value, "vantrel-gtkwebview v1.1.2");
    for (auto name : { "ping", "util_app_version", "util_home_dir", "util_local_username", "util_ssh_keys" }) {
        auto duplicated = vantrel::testing::call_command_text(dispatcher, name, R"({"a": 1, "a": {"b": 1, "b": 2}})");
        EXPECT_TRUE(duplicated.resolved) << name << ": " << duplicated.error;
    }
}

TEST_F(UtilCommandsTest, HomeFolderAndUserName)
{
    EXPECT_EQ(call("util_home_dir"), home.home().string());

    // The system's name of this process's user, whatever the environment says or lacks.
    std::string const system_name = getpwuid(geteuid())->pw_name;
    struct { char const* user; char const* username; } const cases[] = {
        { "alice", "bob" },
        { "", "bob" },
        { nullptr, "bob" },
        { nullptr, nullptr },
    };
    for (auto const& c : cases) {
        c.user ? setenv("USER", c.user, 1) : unsetenv("USER");
        c.username ? setenv("USERNAME", c.username, 1) : unsetenv("USERNAME");
        EXPECT_EQ(call("util_local_username"), system_name);
    }
}

TEST_F(UtilCommandsTest, SshKeysListsOnlyPrivateKeyFilesSorted)
{
    auto ssh = home.home() / ".ssh";
    std::filesystem::create_directories(ssh / "id_folder");
    std::string const key = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
    write_file(ssh / "id_ed25519", key);
    write_file(ssh / "id_rsa", key);
    write_file(ssh / "Zkey", key);
    write_file(ssh / "Config", key);
    write_file(ssh / "exact", "-----BEGIN");
    write_file(ssh / "short", "-----BEGI");
    write_file(ssh / "id_ed25519.pub", key);
    for (auto name : { "config", "known_hosts", "known_hosts.old", "authorized_keys", ".hidden" })
        write_file(ssh / name, key);
    write_file(ssh / "putty.ppk", "PuTTY-User-Key-File-2: ssh-rsa\n");
    write_file(ssh / "binary", "-----BEGIN \xff\xfe");
    std::filesystem::create_symlink(ssh / "id_rsa", ssh / "linked");
    std::filesystem::create_symlink(ssh / "missing", ssh / "dangling");

    auto const at = [&](char const* name) { return (ssh / name).string(); };
    EXPECT_EQ(call("util_ssh_keys"), Json({ at("Config"), at("Zkey"), at("exact"), at("id_ed25519"), at("id_rsa"), at("linked") }));
}

// HOME counts only when it is an absolute path; otherwise the password database names the
// home folder, never the working folder.
TEST_F(UtilCommandsTest, HomeFolderIsAbsoluteHomeElseThePasswordDatabase)
{
    passwd const* entry = ::getpwuid(::getuid());
    ASSERT_TRUE(entry && entry->pw_dir);
    std::string const listed = entry->pw_dir;
    struct { char const* home; std::string expected; } const cases[] = {
        { nullptr, listed },
        { "", listed },
        { "relative/home", listed },
        { ".", listed },
        { "/some/absolute/home", "/some/absolute/home" },
    };
    for (auto const& c : cases) {
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(call("util_home_dir"), c.expected) << (c.home ? c.home : "(unset)");
    }
}

TEST(Utf8, LossyDecodingAndIncompleteTails)
{
    struct { std::string bytes; std::string text; std::size_t tail; } const cases[] = {
        { "plain", "plain", 0 },
        { "\xc3\xa9", "\xc3\xa9", 0 },
        { "a\xc3", "a\xef\xbf\xbd", 1 },
        { "\xe2\x82", "\xef\xbf\xbd", 2 },
        { "\xe2\x82\xac", "\xe2\x82\xac", 0 },
        { "\xf0\x9f\x98", "\xef\xbf\xbd", 3 },
        { "\xff" "a", "\xef\xbf\xbd" "a", 0 },
        { "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", 0 },
        { "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd", 0 },
        { "\xe2\x28\xa1", "\xef\xbf\xbd(\xef\xbf\xbd", 0 },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(to_utf8_lossy(c.bytes), c.text);
        EXPECT_EQ(incomplete_utf8_tail(c.bytes), c.tail);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.text == c.bytes);
    }
}

}

TEST(UpdateScheduleCommands, TheCheckIntervalIsTheConfiguredOneWhenItIsAPositiveWholeNumber)
{
    struct Case {
        char const* config;
        long seconds;
    };
    for (auto const& [config, seconds] : std::initializer_list<Case> {
             { R"({})", 21600 },
             { R"({"checkIntervalSeconds": 5})", 5 },
             { R"({"checkIntervalSeconds": 0})", 21600 },
             { R"({"checkIntervalSeconds": -3})", 21600 },
             { R"({"checkIntervalSeconds": 2.5})", 21600 },
             { R"({"checkIntervalSeconds": "5"})", 21600 },
         }) {
        StateRegistry states;
        ipc::Dispatcher dispatcher { states };
        commands::register_update_schedule_commands(dispatcher, Json::parse(config));
        auto outcome = call_command(dispatcher, "util_update_check_interval", Json::object());
        ASSERT_TRUE(outcome.resolved) << config << ": " << outcome.error;
        EXPECT_EQ(outcome.value, seconds) << config;
    }
}
