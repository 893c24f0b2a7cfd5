#include "plugins_fixture.h"

#include "support/sshd_fixture.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace vantrel::testing {
namespace {

class ExecViaSftpTest : public PluginsTest {
protected:
    Json login(std::string const& session_id, char const* auth = "password") const
    {
        auto const& sshd = Sshd::shared();
        return Json { { "args", { { "sessionId", session_id }, { "host", sshd.host() }, { "port", sshd.port() },
            { "username", password_user }, { "authType", auth }, { "password", user_password } } } };
    }

    Json exec(std::string const& session_id, std::string const& command, std::optional<std::uint64_t> timeout_ms = std::nullopt)
    {
        Json args { { "sftpSessionId", session_id }, { "command", command } };
        if (timeout_ms)
            args["timeoutMs"] = *timeout_ms;
        return run("plugins_exec_via_sftp", { { "args", args } });
    }
};

TEST_F(ExecViaSftpTest, RunsOnTheHostOrThisMachineBehindEachKindOfSession)
{
    auto const ok = Json { { "ok", true } };
    ASSERT_EQ(run("ssh_connect", login("terminal")), ok);
    ASSERT_EQ(run("sftp_connect", login("own")), ok);
    ASSERT_EQ(run("ssh_connect", login("local-terminal", "local")), ok);
    ASSERT_EQ(run("sftp_connect", login("local-files", "local")), ok);
    ASSERT_EQ(run("ssh_connect", login("switched")), ok);
    ASSERT_EQ(run("sftp_attach", { { "sessionId", "switched" } }), ok);

    auto const here = m_home.home().string();
    std::string const local_user = ::getpwuid(::geteuid())->pw_name;
    struct Case {
        char const* session;
        Json reply;
    } const cases[] = {
        { "terminal", Json { { "stdout", std::string(password_user) + "\n" }, { "stderr", "" }, { "code", 0 } } },
        { "own", Json { { "stdout", std::string(password_user) + "\n" }, { "stderr", "" }, { "code", 0 } } },
        { "switched", Json { { "stdout", std::string(password_user) + "\n" }, { "stderr", "" }, { "code", 0 } } },
        { "local-terminal", Json { { "stdout", local_user + "\n" }, { "stderr", "" }, { "code", 0 } } },
        { "local-files", Json { { "stdout", local_user + "\n" }, { "stderr", "" }, { "code", 0 } } },
        { "nobody", Json { { "error", "SFTP session not found" } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.session);
        EXPECT_EQ(exec(c.session, "whoami"), c.reply);
    }
    // This machine's commands start in the home folder; a non-zero status is no failure.
    EXPECT_EQ(exec("local-files", "pwd; echo e >&2; exit 4"), Json({ { "stdout", here + "\n" }, { "stderr", "e\n" }, { "code", 4 } }));

    // An SFTP session attached to a terminal session that has gone has no way to run it.
    run("ssh_disconnect", { { "sessionId", "switched" } });
    EXPECT_EQ(exec("switched", "whoami"), Json({ { "error", "SFTP session not found" } }));
}

TEST_F(ExecViaSftpTest, TimesOutAndKeepsOtherFileCommandsWorkingMeanwhile)
{
    auto const ok = Json { { "ok", true } };
    ASSERT_EQ(run("sftp_connect", login("own")), ok);
    ASSERT_EQ(run("sftp_connect", login("local-files", "local")), ok);
    for (auto const* session : { "own", "local-files" }) {
        SCOPED_TRACE(session);
        EXPECT_EQ(exec(session, "sleep 5", 1500), Json({ { "error", "Command timed out after 1 seconds" } }));
    }

    // A long command on the session's own connection holds no lock of the map: a listing of
    // the same session answers while it runs.
    auto running = std::async(std::launch::async, [&] { return exec("own", "sleep 3; echo done"); });
    auto listing = call_command(m_dispatcher, "sftp_list", { { "args", { { "sessionId", "own" }, { "remotePath", "/" } } } });
    EXPECT_TRUE(listing.resolved) << listing.error;
    EXPECT_TRUE(listing.value.contains("files")) << listing.value.dump();
    EXPECT_EQ(running.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_EQ(running.get()["stdout"], "done\n");
}

}
}
