/*
 * Runs commands over sessions and checks the reply, which holds either stdout, stderr and code, or
 * a lone error. Input travels in a call of its own, ssh_exec_input, and is matched to its command
 * by inputId, whichever of the two comes first. One fixture connects straight to the shared
 * server; the other goes through a relay, so that tests can hold back or cut the traffic at a
 * chosen moment. The remaining tests build a harness themselves because they need a local session,
 * or none at first.
 */
#include "ssh_harness.h"

#include "ssh/exec_result.h"
#include "support/tcp_relay.h"

#include <thread>

namespace vantrel::testing {
namespace {

std::string const exec_session = "5f0c1c3e-0000-4000-8000-00000000e1ec";

// A new fixture is built for each test, so each starts with a fresh harness and session while the
// server is shared.
class ExecTest : public ::testing::Test {
protected:
    void SetUp() override { harness.connect(Sshd::shared(), exec_session); }
    SshHarness harness;
};

TEST_F(ExecTest, CollectsOutputAndExitCode)
{
    // In the third case the shell's printf turns \377 into the byte 0xFF, which is not valid UTF-8
    // and comes back as the three bytes of U+FFFD. The expected text is split in two because the b
    // would otherwise be read as another hex digit. The TERM case gives 128 + 15 = 143.
    struct Case {
        char const* command;
        Json stdout_text;
        Json stderr_text;
        int code;
    } const cases[] = {
        { "echo ok; exit 3", "ok\n", "", 3 },
        { "echo err >&2", "", "err\n", 0 },
        { "printf 'a\\377b'", "a\xEF\xBF\xBD" "b", "", 0 },
        // Ended by a signal: 128 + the signal number, from the server's exit-signal.
        { "kill -TERM $$", "", "", 128 + SIGTERM },
        { "kill -KILL $$", "", "", 128 + SIGKILL },
        { "", "", "", 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.command);
        auto reply = harness.exec(exec_session, c.command);
        // Compares the whole object, so an additional member would fail too.
        EXPECT_EQ(reply, Json({ { "stdout", c.stdout_text }, { "stderr", c.stderr_text }, { "code", c.code } }));
    }
}

TEST_F(ExecTest, KeepsWholeMessagesUpToTheCapPerStream)
{
    // 6291456 bytes are 6 MiB, sent to each stream. Zero bytes are valid UTF-8, so none is
    // replaced and the sizes below count what was received.
    auto reply = harness.exec(exec_session, "head -c 6291456 /dev/zero; head -c 6291456 /dev/zero >&2");
    for (char const* stream : { "stdout", "stderr" }) {
        SCOPED_TRACE(stream);
        auto const size = reply[stream].get<std::string>().size();
        EXPECT_GE(size, ssh::exec_output_cap);
        // The message that crosses the cap is kept whole, so the text may exceed it by up to one
        // message of 32768 bytes.
        EXPECT_LE(size, ssh::exec_output_cap + 32768);
    }
}

TEST_F(ExecTest, TimesOutAndStopsTheCommand)
{
    // Whole seconds are cut, not rounded: 1500 ms reads as 1 and 999 ms as 0. A limit of 0 ends
    // the command at once and does not mean "no limit".
    struct Case {
        std::uint64_t timeout_ms;
        char const* error;
    } const cases[] = {
        { 1500, "Command timed out after 1 seconds" },
        { 999, "Command timed out after 0 seconds" },
        { 0, "Command timed out after 0 seconds" },
    };
    // A duration of this run's own, so that nothing else matches it.
    auto const duration = "9" + std::to_string(::getpid());
    // With process id 1234 the command is "sleep 91234", more than a day, so it cannot end by
    // itself while the test looks for it.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.timeout_ms);
        EXPECT_EQ(harness.exec(exec_session, "sleep " + duration, c.timeout_ms), Json({ { "error", c.error } }));
    }
    // The server was asked to kill the command, not only to forget its channel.
    Json still_running;
    // The kill takes effect some time after the reply, so the check is repeated, with pauses that
    // add up to at most 5 s.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // The options -x and -f together demand that the whole command line match. The shell that
        // runs this pgrep also contains the text, but not as its whole line.
        still_running = harness.exec(exec_session, "pgrep -x -f 'sleep " + duration + "'");
        // pgrep exits with 1 when nothing matched.
        if (still_running["code"] == 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(still_running["code"], 1) << still_running.dump();
}

TEST_F(ExecTest, GivenInputIsReadToItsEnd)
{
    // 8 * 1024 * 1024 is 8388608, the count that wc prints below.
    std::string const large(8 * 1024 * 1024, 'i');
    struct Case {
        char const* command;
        std::string input;
        Json stdout_text;
    } const cases[] = {
        { "cat", "line one\nline two", "line one\nline two" },
        { "cat; echo end", "", "end\n" },
        { "wc -c", large, "8388608\n" },
        // Prints more than the client's window before it reads: sending and collecting go on together.
        { "head -c 6291456 /dev/zero >&2; wc -c", large, "8388608\n" },
        // Ends without reading: the unsent rest is dropped, the outcome stays.
        { "echo done", large, "done\n" },
    };
    for (auto const& c : cases) {
        // Both orders have to work: input that finds its command waiting, and input that must be
        // kept until the command comes.
        for (bool input_first : { false, true }) {
            SCOPED_TRACE(std::string(c.command) + (input_first ? ", input first" : ""));
            auto outcome = harness.exec_with_input(exec_session, c.command, c.input, input_first);
            ASSERT_TRUE(outcome.resolved) << outcome.error;
            // stderr is left out because one of the cases fills it on purpose.
            EXPECT_EQ(outcome.value["stdout"], c.stdout_text);
            EXPECT_EQ(outcome.value["code"], 0);
        }
    }
}

TEST_F(ExecTest, ACommandWaitsForItsOwnInputOnly)
{
    // Never given: the command's time-out ends it.
    Json args { { "sessionId", exec_session }, { "command", "cat" }, { "timeoutMs", 1000 } };
    // The inputId alone makes the command wait for input, so cat sits there until its 1000 ms are
    // over.
    auto unanswered = harness.call("ssh_exec_tool", Json { { "args", args }, { "inputId", "never" } });
    EXPECT_EQ(unanswered.value, Json({ { "error", "Command timed out after 1 seconds" } }));

    // The input of a command that has ended is dropped, and its id serves no later command.
    auto ended = harness.call("ssh_exec_tool", Json { { "args", { { "sessionId", "nobody" }, { "command", "cat" } } }, { "inputId", "ended" } });
    // The call fails before anything runs, which still uses up its id.
    EXPECT_EQ(ended.value, Json({ { "error", "Not connected" } }));
    // The sender gets the usual null and does not learn that the input was dropped.
    EXPECT_EQ(harness.call("ssh_exec_input", Json { { "inputId", "ended" }, { "stdin", "lost" } }).value, Json(nullptr));
    auto later = harness.call("ssh_exec_tool", Json { { "args", args }, { "inputId", "ended" } });
    // Refused by name instead of waiting for input that has already been thrown away.
    EXPECT_EQ(later.value, Json({ { "error", "The input ended is another command's" } }));

    // An input that came first goes to the first command of its id; a second one is refused at once.
    EXPECT_EQ(harness.call("ssh_exec_input", Json { { "inputId", "early" }, { "stdin", "early bytes" } }).value, Json(nullptr));
    auto first = harness.call("ssh_exec_tool", Json { { "args", args }, { "inputId", "early" } });
    EXPECT_EQ(first.value["stdout"], "early bytes") << first.value.dump();
    auto second = harness.call("ssh_exec_tool", Json { { "args", args }, { "inputId", "early" } });
    EXPECT_EQ(second.value, Json({ { "error", "The input early is another command's" } }));
}

// Without an inputId the command's input is closed from the start: cat ends, read fails and "end"
// is printed. Left open, cat would wait until the 20 s limit.
TEST_F(ExecTest, WithoutInputACommandThatReadsSeesItsEnd)
{
    for (auto const* command : { "ssh_exec", "ssh_exec_tool" }) {
        SCOPED_TRACE(command);
        auto outcome = harness.call(command, Json { { "args", { { "sessionId", exec_session }, { "command", "cat; read line || echo end" }, { "timeoutMs", 20000 } } } });
        ASSERT_TRUE(outcome.resolved) << outcome.error;
        EXPECT_EQ(outcome.value["stdout"], "end\n") << outcome.value.dump();
        EXPECT_EQ(outcome.value["code"], 0);
    }
}

TEST_F(ExecTest, ToolVariantAndArrayForm)
{
    // The fields can also be given by position, and a null in the third place is accepted.
    auto outcome = harness.call("ssh_exec_tool", Json { { "args", Json::array({ exec_session, "echo tool", nullptr }) } });
    EXPECT_EQ(outcome.value, Json({ { "stdout", "tool\n" }, { "stderr", "" }, { "code", 0 } }));
}

TEST_F(ExecTest, RunsBesideOthersOnOneConnection)
{
    for (int i = 0; i < 8; ++i)
        harness.send("ssh_exec", Json { { "args", { { "sessionId", exec_session }, { "command", "sleep 0.3; echo " + std::to_string(i) } } } });
    auto replies = harness.replies();
    // Replies are matched to calls by the order of sending, whichever command finishes first.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(replies[i].value["stdout"], std::to_string(i) + "\n");
}

TEST_F(ExecTest, CommandsThatEndAtOnceKeepTheirOutput)
{
    // Many at once, so that a command's reply, output and close often arrive in one read.
    int const count = 60;
    // How the messages fall together depends on timing, so several rounds raise the chance of
    // meeting the bad grouping.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < count; ++i)
            harness.send("ssh_exec", Json { { "args", { { "sessionId", exec_session }, { "command", "echo " + std::to_string(i) } } } });
        auto replies = harness.replies();
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(replies[i].value, Json({ { "stdout", std::to_string(i) + "\n" }, { "stderr", "" }, { "code", 0 } })) << "round " << round;
    }
}

// An id never used and one already disconnected get the same answer, so a caller need not tell
// them apart.
TEST(Exec, UnknownOrDisconnectedSessionIsNotConnected)
{
    SshHarness harness;
    EXPECT_EQ(harness.exec("nobody", "true"), Json({ { "error", "Not connected" } }));
    harness.connect(Sshd::shared(), exec_session);
    EXPECT_EQ(harness.call("ssh_disconnect", Json { { "sessionId", exec_session } }).value, Json(true));
    EXPECT_EQ(harness.exec(exec_session, "true"), Json({ { "error", "Not connected" } }));
}

// A session whose traffic passes a relay, so that a test can silence or cut it.
class RelayedExecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto args = harness.password_login(Sshd::shared(), exec_session);
        // The login data are the shared server's; just the port is swapped, which sends all
        // traffic through the relay.
        args["args"]["port"] = relay.port();
        ASSERT_EQ(harness.call("ssh_connect", args).value, Json({ { "ok", true } }));
        // What the server sends after the login has arrived once a first command is done.
        ASSERT_EQ(harness.exec(exec_session, "true")["code"], 0);
    }
    // Declared before the harness and so destroyed after it: the connection is gone before its
    // relay is.
    TcpRelay relay { Sshd::shared().port() };
    SshHarness harness;
};

TEST_F(RelayedExecTest, TimeOutEndsTheCallWhileTheCommandIsUnanswered)
{
    // The channel's opening is answered; the answer to its "exec" request is held back.
    relay.hold_server_after_next();
    // The command's limit has to cover the wait for the server's answer too, not just the run. The
    // outer 10 s turn a hang into a failed check.
    auto outcome = harness.call("ssh_exec",
        Json { { "args", { { "sessionId", exec_session }, { "command", "true" }, { "timeoutMs", 1000 } } } }, std::chrono::seconds(10));
    ASSERT_TRUE(outcome.resolved) << outcome.error;
    EXPECT_EQ(outcome.value, Json({ { "error", "Command timed out after 1 seconds" } }));
}

TEST_F(RelayedExecTest, ACommandWhoseConnectionDiesIsAFailure)
{
    auto const started = std::filesystem::path("/tmp") / ("vt-exec-started-" + std::to_string(::getpid()));
    // A file left by an earlier run with the same process id would make the wait below pass before
    // the command has started.
    std::filesystem::remove(started);
    harness.send("ssh_exec", Json { { "args", { { "sessionId", exec_session }, { "command", "echo out; touch " + started.string() + "; sleep 30" } } } });
    // The file shows that the command is running; cutting earlier would test a command that never
    // began.
    ASSERT_TRUE(file_appears(started));
    relay.cut();
    auto replies = harness.replies();
    std::filesystem::remove(started);
    ASSERT_EQ(replies.size(), 1u);
    // "out" was printed before the cut, yet the reply has no stdout: part of an output is not
    // passed off as a result.
    EXPECT_EQ(replies[0].value, Json({ { "error", "The connection closed before the command finished" } }));
}

TEST(Exec, LocalSessionRunsOnThisMachine)
{
    SshHarness harness;
    harness.call("ssh_connect", Json { { "args", { { "sessionId", exec_session }, { "host", "" }, { "username", "" }, { "authType", "local" } } } });
    auto reply = harness.exec(exec_session, "pwd; exit 4");
    // A local command starts in the home folder, and the reply has the same three members as a
    // remote one.
    EXPECT_EQ(reply, Json({ { "stdout", harness.home().home().string() + "\n" }, { "stderr", "" }, { "code", 4 } }));
    auto given = harness.exec_with_input(exec_session, "cat", "typed");
    EXPECT_EQ(given.value, Json({ { "stdout", "typed" }, { "stderr", "" }, { "code", 0 } }));
}

// A malformed request rejects the call itself, unlike a command that fails, which resolves with an
// error member. No session is opened first, so the missing field is reported ahead of "Not
// connected".
TEST(Exec, MissingFieldRejectsTheCall)
{
    SshHarness harness;
    auto outcome = harness.call("ssh_exec", Json { { "args", { { "sessionId", exec_session } } } });
    EXPECT_FALSE(outcome.resolved);
    EXPECT_EQ(outcome.error, "invalid args `args` for command `ssh_exec`: missing field `command`");
}

}
}
