/*
 * Checks that the store's files survive a writer process that dies in the middle of its work. One
 * test forks a child that rewrites the hosts and a secret without pause, kills it after a random
 * delay and reads both back in the parent. The other plants leftover temporary files by hand and
 * checks which of them the first load of each file clears away.
 */
#include "store/hosts_file.h"
#include "store/secret_store.h"

#include "store_test_support.h"
#include "support/temp_home.h"

#include <csignal>
#include <random>

namespace vantrel::testing {
namespace {

// The tag goes into each id, so lists built with different tags share no entry and a mixture of
// two equals neither.
Json host_list(std::string const& tag, int count)
{
    Json hosts = Json::array();
    for (int i = 0; i < count; ++i)
        hosts.push_back({ { "id", tag + "-" + std::to_string(i) }, { "name", std::string(40, 'n') }, { "port", i } });
    return hosts;
}

// A writer killed at any moment of a rewrite leaves the old content or the new one.
TEST(CrashSafety, AKilledWriterNeverLeavesATruncatedFile)
{
    TempHome home;
    // The two versions also differ in length (3000 and 2000 hosts, 200000 and 100000 characters),
    // so the tail of a longer one left behind a shorter one would show.
    Json const lists[] = { host_list("a", 3000), host_list("b", 2000) };
    std::string const secrets[] = { std::string(200000, 'x'), std::string(100000, 'y') };
    // Both files must hold a known version before the first kill, which may come before the child
    // has finished any write.
    ASSERT_TRUE(store::save_hosts(lists[0]).ok());
    ASSERT_TRUE(store::secret_set(store::app_service, "big", secrets[0]).ok());

    // The fixed seed repeats the same series of delays in each run.
    std::mt19937 random(12345);
    for (int round = 0; round < 20; ++round) {
        pid_t writer = ::fork();
        if (writer == 0) {
            // The child never leaves this loop and so never returns into the test framework; only
            // the SIGKILL ends it.
            for (unsigned i = 0;; ++i) {
                (void)store::save_hosts(lists[i % 2]);
                (void)store::secret_set(store::app_service, "big", secrets[i % 2]);
            }
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(2000, 40000)(random));
        ::kill(writer, SIGKILL);
        int status = 0;
        ::waitpid(writer, &status, 0);
        // A child that had ended by itself would fail here; the wait also ensures that nobody is
        // still writing when the parent reads.
        ASSERT_TRUE(WIFSIGNALED(status));

        auto hosts = store::load_hosts();
        ASSERT_TRUE(hosts.ok()) << "round " << round << ": " << hosts.error();
        EXPECT_TRUE(hosts.value() == lists[0] || hosts.value() == lists[1]) << "round " << round;
        auto secret = store::secret_get(store::app_service, "big");
        ASSERT_TRUE(secret.has_value()) << "round " << round;
        EXPECT_TRUE(*secret == secrets[0] || *secret == secrets[1]) << "round " << round;
    }
    // A file with this prefix would mean that some round had found secrets.enc unreadable and
    // moved it aside.
    EXPECT_TRUE(files_starting_with(home.app_data(), "secrets.enc.unreadable-").empty());
}

// Writes killed before their rename leave their temporary files; the first use of each file
// removes those of our own pattern, and nothing else.
TEST(CrashSafety, TemporariesOfKilledWritesAreRemovedAtFirstUse)
{
    TempHome home;
    std::filesystem::create_directories(home.app_data());
    auto const left = { ".hosts.json.tmp-0123456789abcdef", ".secrets.enc.tmp-fedcba9876543210", ".secure-store.key.tmp-00000000000000aa" };
    // Each name misses the pattern in one way: suffix too short, capital hex digits, no leading
    // dot, a file that is not the store's, and 17 digits instead of 16.
    auto const others = { ".hosts.json.tmp-short", ".hosts.json.tmp-0123456789ABCDEF", "hosts.json.tmp-0123456789abcdef",
        ".notes.json.tmp-0123456789abcdef", ".hosts.json.tmp-0123456789abcdef0" };
    for (auto name : left)
        write_bytes(home.app_data() / name, "partial");
    for (auto name : others)
        write_bytes(home.app_data() / name, "not ours");
    // The name fits the pattern exactly, but it is a folder and must therefore stay.
    std::filesystem::create_directories(home.app_data() / ".hosts.json.tmp-1111111111111111");

    // Both calls are needed: cleaning happens per file, and the secret lookup is what reaches the
    // secrets and key files.
    ASSERT_TRUE(store::load_hosts().ok());
    EXPECT_EQ(store::secret_get(store::app_service, "any"), std::nullopt);

    for (auto name : left)
        EXPECT_FALSE(std::filesystem::exists(home.app_data() / name)) << name;
    for (auto name : others)
        EXPECT_EQ(read_bytes(home.app_data() / name), "not ours") << name;
    EXPECT_TRUE(std::filesystem::is_directory(home.app_data() / ".hosts.json.tmp-1111111111111111"));
}

}
}
