#include "store/data_dir.h"
#include "store/secret_store.h"

#include "store_test_support.h"
#include "support/temp_home.h"

namespace vantrel::testing {
namespace {

// Without HOME and without a usable XDG_DATA_HOME there is no data folder: nothing may land
// in the working folder instead. The child also leaves root for a user without an entry in
// the password database, so that no other source of a home folder exists either.
TEST(NoHomeFolder, EveryWriteFailsAndNothingIsKeptInTheWorkingFolder)
{
    TempHome home;
    auto working = home.home() / "working";
    std::filesystem::create_directories(working);
    ::chmod(working.c_str(), 0777);
    open_folder_chain(working);

    std::string answers = run_in_child([&] {
        if (!become_user(unlisted_uid(), unlisted_uid()))
            return std::string("could not drop privileges");
        ::unsetenv("HOME");
        ::setenv("XDG_DATA_HOME", "relative/data", 1);
        if (::chdir(working.c_str()) != 0)
            return std::string("could not enter the working folder");
        StoreCommands commands;
        std::string out;
        auto record = [&](char const* command, Json payload) {
            auto outcome = commands.call(command, payload);
            out += std::string(command) + " -> " + (outcome.resolved ? "resolved " + outcome.value.dump() : outcome.error) + "\n";
        };
        record("hosts_load", Json::object());
        record("hosts_save", Json { { "hosts", Json::array() } });
        record("creds_set", Json { { "id", "h1" }, { "cred", { { "password", "pw" } } } });
        record("creds_get", Json { { "id", "h1" } });
        record("ai_keys_set", Json { { "provider", "openai" }, { "key", "k" } });
        record("ai_keys_get", Json { { "provider", "openai" } });
        record("util_home_dir", Json::object());
        record("util_ssh_keys", Json::object());
        auto deleted = store::secret_delete(store::app_service, "h1");
        out += "secret_delete -> " + (deleted.ok() ? std::string("ok") : deleted.error()) + "\n";
        return out;
    });

    std::string const refusal = "app_data_dir: unknown path";
    EXPECT_EQ(answers,
        "hosts_load -> " + refusal + "\n"
        "hosts_save -> " + refusal + "\n"
        "creds_set -> " + refusal + "\n"
        "creds_get -> resolved null\n"
        "ai_keys_set -> " + refusal + "\n"
        "ai_keys_get -> resolved null\n"
        "util_home_dir -> resolved \"/\"\n"
        "util_ssh_keys -> resolved []\n"
        "secret_delete -> " + refusal + "\n");
    EXPECT_TRUE(std::filesystem::is_empty(working));
}

// A HOME that is unset, empty or relative gives way to the password database's home folder,
// for the data folder as for every other user of the home folder.
TEST(NoHomeFolder, DataFolderFollowsThePasswordDatabaseWhenHomeIsNotAbsolute)
{
    TempHome home;
    ::unsetenv("XDG_DATA_HOME");
    passwd const* entry = ::getpwuid(::getuid());
    ASSERT_TRUE(entry && entry->pw_dir);
    auto const expected = std::filesystem::path(entry->pw_dir) / ".local" / "share" / "com.vantrel.app";
    for (char const* value : { static_cast<char const*>(nullptr), "", "relative/home" }) {
        value ? ::setenv("HOME", value, 1) : ::unsetenv("HOME");
        auto dir = store::app_data_dir();
        ASSERT_TRUE(dir.ok()) << dir.error();
        EXPECT_EQ(dir.value(), expected);
    }
    ::setenv("HOME", home.home().c_str(), 1);
    EXPECT_EQ(store::app_data_dir().value(), home.home() / ".local" / "share" / "com.vantrel.app");
}

}
}
