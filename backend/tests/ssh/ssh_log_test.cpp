/*
 * Runs one successful and two failed logins through the dispatcher while the app log is open, then
 * reads the log back as one string. Each outcome must show up with its target or its reason, and
 * none of the secrets used may show up anywhere in what was read.
 */
#include "ssh_harness.h"

#include "base/app_log.h"

#include <numeric>

namespace vantrel::testing {
namespace {

std::string const log_session = "5f0c1c3e-0000-4000-8000-0000000000a1";

// Every line gets its newline back, so a search text ending in "\n" also proves that nothing
// follows it on its line.
std::string whole_log()
{
    auto lines = read_app_log_tail(1000);
    return std::accumulate(lines.begin(), lines.end(), std::string(), [](std::string all, std::string const& line) { return all + line + "\n"; });
}

// Logins are logged with where they went and how they ended, never with what they sent.
TEST(SshLog, LoginsAreLoggedWithoutTheirSecrets)
{
    SshHarness harness;
    // The log lives in the harness's throw-away data folder, so the harness has to be built first.
    ASSERT_TRUE(open_app_log(harness.home().data_home() / "logs"));
    auto& sshd = Sshd::shared();
    auto right = harness.password_login(sshd, log_session);
    EXPECT_EQ(harness.call("ssh_connect", right).value, Json({ { "ok", true } }));
    auto wrong = harness.password_login(sshd, log_session);
    wrong["args"]["password"] = "wrong-Secret-7731";
    EXPECT_EQ(harness.call("ssh_connect", wrong).value, Json({ { "error", "Authentication failed" } }));
    // A wrong passphrase fails at reading the key, hence "Cannot read key" below instead of
    // "Authentication failed".
    auto key = harness.key_login(sshd, log_session, harness.key_in_home(TestKey::Ed25519Encrypted));
    key["args"]["passphrase"] = "wrong-Phrase-5512";
    EXPECT_TRUE(harness.call("ssh_connect", key).value.contains("error"));

    auto const log = whole_log();
    close_app_log();
    auto const where = std::string(password_user) + "@" + sshd.host() + ":" + std::to_string(sshd.port());
    EXPECT_NE(log.find("[INFO] ssh: connected to " + where + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[WARN] ssh: connection to " + where + " failed: Authentication failed\n"), std::string::npos) << log;
    EXPECT_NE(log.find("failed: Cannot read key: "), std::string::npos) << log;
    for (auto secret : { std::string(user_password), std::string("wrong-Secret-7731"), std::string("wrong-Phrase-5512") })
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

}
}
