/*
 * Drives session commands through the dispatcher and checks what becomes of a session's entry, its
 * shell, its running command and its socket when it is replaced, refused or disconnected. The
 * tests that log in share one SSH server but build their own harness, so the fixed session id
 * starts unknown in each. Failures after decoding come back as resolved replies holding an "error"
 * field, while arguments that cannot be decoded reject the call; the last two tests need no server
 * at all.
 */
#include "ssh_harness.h"

#include "support/open_descriptors.h"

#include <thread>

namespace vantrel::testing {
namespace {

std::string const ssh_session = "5f0c1c3e-0000-4000-8000-00000000abcd";

// The two logins use different users, so `whoami` at the end tells which connection serves the
// session.
TEST(Session, ASecondConnectWithTheSameIdReplacesTheFirst)
{
    SshHarness harness;
    // The ASSERTs inside `connect` leave only `connect` itself: after a failed login the test body
    // still runs on.
    harness.connect(Sshd::shared(), ssh_session);
    auto first = harness.shell(ssh_session);
    // The server's bash prompt reports the directory in its title; output read in one piece
    // reports its first title, so the first prompt is awaited before the next one comes.
    read_until(*first, "$ ");
    harness.input(ssh_session, "cd /var/log\r");
    // The directory is learned from the shell's output some time after the input is sent, so this
    // polls up to 100 times, 20 ms apart. The loop ends quietly when it runs out; the assertion
    // after it decides.
    for (int i = 0; i < 100 && harness.call("ssh_get_cwd", Json { { "sessionId", ssh_session } }).value != "/var/log"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(harness.call("ssh_get_cwd", Json { { "sessionId", ssh_session } }).value, "/var/log");

    // This login leaves the first session connected on purpose: replacing it is the new connect's
    // job, with no disconnect in between.
    auto login = harness.key_login(Sshd::shared(), ssh_session, harness.key_in_home(TestKey::Ed25519));
    ASSERT_EQ(harness.call("ssh_connect", login).value, Json({ { "ok", true } }));
    // The first shell ends with its entry; the new entry starts empty, on the new connection.
    EXPECT_TRUE(harness.page().wait_for("ssh:shellClosed", std::chrono::seconds(10)));
    // A null directory shows that "/var/log" was not carried over from the replaced entry.
    EXPECT_EQ(harness.call("ssh_get_cwd", Json { { "sessionId", ssh_session } }).value, Json(nullptr));
    EXPECT_EQ(harness.exec(ssh_session, "whoami")["stdout"], std::string(key_user) + "\n");
}

// The wrong password is refused while a connection exists under the same id; `whoami` still
// answering shows that the old connection was kept and usable.
TEST(Session, AFailedConnectLeavesTheEntryAlone)
{
    SshHarness harness;
    harness.connect(Sshd::shared(), ssh_session);
    ASSERT_TRUE(harness.call("ssh_connect", harness.password_login(Sshd::shared(), ssh_session, "wrong")).value.contains("error"));
    EXPECT_EQ(harness.exec(ssh_session, "whoami")["stdout"], std::string(password_user) + "\n");
}

TEST(Session, DisconnectEndsShellAndConnectionOnce)
{
    SshHarness harness;
    harness.connect(Sshd::shared(), ssh_session);
    auto output = harness.shell(ssh_session);
    read_until(*output, "$ ");
    // Disconnect answers true both here and on the repeat below, when the session is already gone,
    // so the reply does not tell the two apart. The event count at the end does.
    EXPECT_EQ(harness.call("ssh_disconnect", Json { { "sessionId", ssh_session } }).value, Json(true));
    EXPECT_TRUE(harness.page().wait_for("ssh:shellClosed", std::chrono::seconds(10)));
    EXPECT_EQ(harness.call("ssh_disconnect", Json { { "sessionId", ssh_session } }).value, Json(true));
    EXPECT_EQ(harness.exec(ssh_session, "true"), Json({ { "error", "Not connected" } }));
    // Once the shell's tasks have ended nothing is left that could emit again.
    ASSERT_TRUE(output->wait_until_let_go(std::chrono::seconds(10)));
    EXPECT_EQ(harness.page().count("ssh:shellClosed"), 1u);
}

TEST(Session, DisconnectEndsARunningCommand)
{
    SshHarness harness;
    harness.connect(Sshd::shared(), ssh_session);
    // The process id keeps parallel test runs apart, and removing the file first keeps a leftover
    // from passing as this command's start mark.
    auto const started = std::filesystem::path("/tmp") / ("vt-session-started-" + std::to_string(::getpid()));
    std::filesystem::remove(started);
    // `send` returns at once, whereas `call` would block here for the command's reply and the
    // disconnect could not come in the middle of it.
    harness.send("ssh_exec", Json { { "args", { { "sessionId", ssh_session }, { "command", "echo started; touch " + started.string() + "; sleep 30" } } } });
    // Without this wait the disconnect could overtake the command, and the test would no longer
    // cover one that is already running.
    ASSERT_TRUE(file_appears(started));
    harness.call("ssh_disconnect", Json { { "sessionId", ssh_session } });
    auto replies = harness.replies();
    std::filesystem::remove(started);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0].resolved);
    // The command never finished: its output so far is no outcome.
    EXPECT_EQ(replies[0].value, Json({ { "error", "The connection closed before the command finished" } }));
}

// Looks for leaked descriptors by repeating successful and failed logins and comparing the
// process's open descriptor count before and after.
TEST(Session, EveryConnectionClosesItsSocket)
{
    SshHarness harness;
    auto& sshd = Sshd::shared();
    // The path lies in the folder where keys are allowed but names no file, so the login fails
    // over the absent key.
    auto const missing_key = (harness.home().home() / ".ssh" / "absent").string();
    // Successful logins end by disconnect; failed ones end after the key exchange.
    auto cycle = [&](int round) {
        // Four rounds cover two successes, a wrong password and a missing key. The 200 measured
        // rounds thus make 100 successes and 50 of each failure, so a single descriptor leaked by
        // any one kind adds at least 50 to the count.
        switch (round % 4) {
        case 0:
        case 1:
            harness.connect(sshd, ssh_session);
            EXPECT_EQ(harness.call("ssh_disconnect", Json { { "sessionId", ssh_session } }).value, Json(true));
            break;
        case 2:
            EXPECT_TRUE(harness.call("ssh_connect", harness.password_login(sshd, ssh_session, "wrong")).value.contains("error"));
            break;
        case 3:
            EXPECT_TRUE(harness.call("ssh_connect", harness.key_login(sshd, ssh_session, missing_key)).value.contains("error"));
            break;
        }
    };
    // Whatever the libraries open once for good.
    for (int round = 0; round < 4; ++round)
        cycle(round);
    // The baseline is taken only after one full turn through all four cases, so that one-time
    // descriptors are not counted as leaks.
    auto const before = open_descriptor_count();
    for (int round = 0; round < 200; ++round)
        cycle(round);
    EXPECT_LE(open_descriptors_settling_at(before), before);
}

// None of these commands treats an unknown session as an error: they resolve with null or true, so
// a late call for a session that has ended does no harm to the caller.
TEST(Session, UnknownIdsAreIgnored)
{
    SshHarness harness;
    struct Case {
        char const* command;
        Json payload;
        Json reply;
    } const cases[] = {
        { "ssh_input", { { "args", { { "sessionId", "nobody" }, { "data", "ls\r" } } } }, nullptr },
        { "ssh_resize", { { "args", { { "sessionId", "nobody" }, { "cols", 80 }, { "rows", 24 } } } }, nullptr },
        { "ssh_dispose_shell", { { "sessionId", "nobody" } }, true },
        { "ssh_disconnect", { { "sessionId", "nobody" } }, true },
        { "ssh_get_cwd", { { "sessionId", "nobody" } }, nullptr },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.command);
        auto outcome = harness.call(c.command, c.payload);
        EXPECT_TRUE(outcome.resolved) << outcome.error;
        EXPECT_EQ(outcome.value, c.reply);
    }
}

// Each payload has one decoding fault, and the whole message is compared, so rewording an error
// breaks this test. Port 65536 is one above the largest u16, 65535, and the string "80" is refused
// rather than converted to a number.
TEST(Session, UndecodableArgumentsRejectTheCall)
{
    SshHarness harness;
    struct Case {
        char const* command;
        Json payload;
        char const* error;
    } const cases[] = {
        { "ssh_connect", { { "args", { { "host", "h" }, { "username", "u" }, { "authType", "password" } } } },
            "invalid args `args` for command `ssh_connect`: missing field `sessionId`" },
        { "ssh_connect", { { "args", { { "sessionId", "s" }, { "host", "h" }, { "port", 65536 }, { "username", "u" }, { "authType", "k" } } } },
            "invalid args `args` for command `ssh_connect`: invalid value: integer `65536`, expected u16" },
        { "ssh_resize", { { "args", { { "sessionId", "s" }, { "cols", "80" }, { "rows", 24 } } } },
            "invalid args `args` for command `ssh_resize`: invalid type: string \"80\", expected u16" },
        { "ssh_input", { { "args", "text" } }, "invalid args `args` for command `ssh_input`: invalid type: string \"text\", expected struct InputArgs" },
        { "ssh_dispose_shell", Json::object(), "invalid args `sessionId` for command `ssh_dispose_shell`: command ssh_dispose_shell missing required key sessionId" },
        { "ssh_shell", { { "args", { { "sessionId", "s" } } }, { "onData", 7 } }, "invalid args `onData` for command `ssh_shell`: invalid channel reference: 7" },
    };
    for (auto const& c : cases) {
        // Names the command in a failure message, since all cases share the same assertions.
        SCOPED_TRACE(c.command);
        auto outcome = harness.call(c.command, c.payload);
        EXPECT_FALSE(outcome.resolved);
        EXPECT_EQ(outcome.error, c.error);
    }
}

}
}
