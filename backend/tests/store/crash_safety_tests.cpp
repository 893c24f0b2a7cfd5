#include "store/hosts_file.h"
#include "store/secret_store.h"

#include "store_test_support.h"
#include "support/temp_home.h"

#include <csignal>
#include <random>

namespace vantrel::testing {
namespace {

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
    Json const lists[] = { host_list("a", 3000), host_list("b", 2000) };
    std::string const secrets[] = { std::string(200000, 'x'), std::string(100000, 'y') };
    ASSERT_TRUE(store::save_hosts(lists[0]).ok());
    ASSERT_TRUE(store::secret_set(store::app_service, "big", secrets[0]).ok());

    std::mt19937 random(12345);
    for (int round = 0; round < 20; ++round) {
        pid_t writer = ::fork();
        if (writer == 0) {
            for (unsigned i = 0;; ++i) {
                (void)store::save_hosts(lists[i % 2]);
                (void)store::secret_set(store::app_service, "big", secrets[i % 2]);
            }
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(2000, 40000)(random));
        ::kill(writer, SIGKILL);
        int status = 0;
        ::waitpid(writer, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        auto hosts = store::load_hosts();
        ASSERT_TRUE(hosts.ok()) << "round " << round << ": " << hosts.error();
        EXPECT_TRUE(hosts.value() == lists[0] || hosts.value() == lists[1]) << "round " << round;
        auto secret = store::secret_get(store::app_service, "big");
        ASSERT_TRUE(secret.has_value()) << "round " << round;
        EXPECT_TRUE(*secret == secrets[0] || *secret == secrets[1]) << "round " << round;
    }
    EXPECT_TRUE(files_starting_with(home.app_data(), "secrets.enc.unreadable-").empty());
}

}
}
