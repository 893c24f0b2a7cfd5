#include "ssh_harness.h"

#include <charconv>
#include <unistd.h>
#include <thread>

namespace vantrel::testing {
namespace {

std::string const shell_session = "5f0c1c3e-0000-4000-8000-0000000005e1";

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { harness.connect(Sshd::shared(), shell_session); }

    std::size_t closed() { return harness.page().count("ssh:shellClosed"); }

    // Polls the session's tracked directory until it is `expected`.
    Json cwd_becomes(Json const& expected)
    {
        Json cwd;
        for (int attempt = 0; attempt < 100; ++attempt) {
            cwd = harness.call("ssh_get_cwd", Json { { "sessionId", shell_session } }).value;
            if (cwd == expected)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return cwd;
    }

    SshHarness harness;
};

TEST_F(ShellTest, StartsWithSizeTermAndExportedVariables)
{
    Json args { { "cols", 100 }, { "rows", 30 }, { "termEnv", "vt100" },
        { "environmentVariables", Json::array({ { { "key", "FOO" }, { "value", "it's" } }, { { "key", "MY-VAR" }, { "value", "x" } } }) } };
    auto output = harness.shell(shell_session, args);
    harness.input(shell_session, "echo \"[$TERM|$FOO|${MY_VAR-unset}|$CLAUDE_CODE_NO_FLICKER]\"; stty size\r");
    auto text = read_until(*output, "30 100");
    EXPECT_NE(text.find("[vt100|it's|unset|1]"), std::string::npos) << text;
    EXPECT_NE(text.find("30 100"), std::string::npos) << text;
}

TEST_F(ShellTest, ExitEndsTheShellWithOneEvent)
{
    auto output = harness.shell(shell_session);
    harness.input(shell_session, "exit\r");
    ASSERT_TRUE(harness.page().wait_for("ssh:shellClosed", std::chrono::seconds(10)));
    // Once the shell's tasks have ended nothing is left that could emit again.
    ASSERT_TRUE(output->wait_until_let_go(std::chrono::seconds(10)));
    auto events = harness.page().events();
    ASSERT_EQ(closed(), 1u);
    EXPECT_EQ(events.back().payload, Json(shell_session));
    // The stale input goes nowhere; dispose clears it.
    EXPECT_EQ(harness.call("ssh_input", Json { { "args", { { "sessionId", shell_session }, { "data", "ls\r" } } } }).value, Json(nullptr));
    EXPECT_EQ(harness.call("ssh_dispose_shell", Json { { "sessionId", shell_session } }).value, Json(true));
    EXPECT_EQ(closed(), 1u);
}

TEST_F(ShellTest, ResizeReachesTheTerminal)
{
    auto output = harness.shell(shell_session);
    harness.send("ssh_resize", Json { { "args", { { "sessionId", shell_session }, { "cols", 120 }, { "rows", 40 } } } });
    harness.send("ssh_resize", Json { { "args", { { "sessionId", shell_session }, { "cols", 0 }, { "rows", 40 } } } });
    harness.send("ssh_resize", Json { { "args", { { "sessionId", shell_session }, { "cols", 120 }, { "rows", 1001 } } } });
    harness.input(shell_session, "stty size\r");
    for (auto const& reply : harness.replies())
        EXPECT_EQ(reply.value, Json(nullptr));
    auto text = read_until(*output, "40 120");
    EXPECT_NE(text.find("40 120"), std::string::npos) << text;
}

TEST_F(ShellTest, UnawaitedInputKeepsItsOrder)
{
    auto output = harness.shell(shell_session);
    std::string const file = "/tmp/vantrel-order-" + std::to_string(::getpid());
    // Typed ahead of the command, the lines would meet the prompt's raw terminal mode.
    harness.input(shell_session, "stty -echo; echo cat-read''y; cat > " + file + "\r");
    read_until(*output, "cat-ready");
    std::string expected;
    for (int i = 1; i <= 1000; ++i) {
        harness.input(shell_session, std::to_string(i) + "\r");
        expected += std::to_string(i) + "\n";
    }
    harness.input(shell_session, "\x04");
    harness.input(shell_session, "stty echo; echo order-do''ne\r");
    for (auto const& reply : harness.replies())
        EXPECT_EQ(reply.value, Json(nullptr));
    read_until(*output, "order-done");
    EXPECT_EQ(harness.exec(shell_session, "cat " + file + "; rm -f " + file)["stdout"], expected);
}

TEST_F(ShellTest, LongOutputArrivesWholeAndInOrderUnderBackPressure)
{
    std::size_t const capacity = 256 * 1024;
    auto output = harness.shell(shell_session, Json::object(), capacity);
    harness.input(shell_session, "stty -echo; seq 1 2000000; exit\r");
    std::string text;
    while (!harness.page().count("ssh:shellClosed") || output->wait_for_message(std::chrono::milliseconds(200)))
        text += output->take_text();
    text += output->take_text();
    // The page never had to hold more than it allows plus one chunk.
    EXPECT_LE(output->max_queued_bytes(), capacity + 32768);
    auto first = text.find("1\r\n2\r\n");
    ASSERT_NE(first, std::string::npos);
    std::size_t position = first;
    for (int expected = 1; expected <= 2000000; ++expected) {
        int value = 0;
        auto [end, error] = std::from_chars(text.data() + position, text.data() + text.size(), value);
        ASSERT_EQ(value, expected) << "at offset " << position;
        ASSERT_EQ(text.compare(end - text.data(), 2, "\r\n"), 0) << "after " << expected;
        position = end - text.data() + 2;
    }
}

TEST_F(ShellTest, OutputHeldBackAtTheExitStillArrives)
{
    // A slow page keeps the window shut up to the shell's exit: the end of the output still
    // arrives, ahead of the end of the shell.
    auto output = harness.shell(shell_session, Json::object(), 16 * 1024);
    harness.input(shell_session, "stty -echo; head -c 2000000 /dev/zero | tr '\\0' a; echo; echo left-beh''ind; exit\r");
    std::string text;
    while (!harness.page().count("ssh:shellClosed") || output->wait_for_message(std::chrono::milliseconds(200))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        text += output->take_text();
    }
    text += output->take_text();
    EXPECT_NE(text.find(std::string(2000000, 'a') + "\r\nleft-behind\r\n"), std::string::npos) << text.substr(text.size() - std::min<std::size_t>(text.size(), 300));
    EXPECT_EQ(closed(), 1u);
}

TEST_F(ShellTest, AStalledPageHoldsOutputBackWithoutStallingTheConnection)
{
    std::size_t const capacity = 64 * 1024;
    auto output = harness.shell(shell_session, Json::object(), capacity);
    harness.input(shell_session, "yes\r");
    // The page takes nothing: the shell is held back, and the same connection still serves.
    ASSERT_TRUE(output->wait_until_held_back(std::chrono::seconds(10)));
    EXPECT_EQ(harness.exec(shell_session, "echo beside")["stdout"], "beside\n");
    // The output pump still waits for the page, so what waits cannot have grown meanwhile.
    EXPECT_TRUE(output->holds_back());
    EXPECT_LE(output->max_queued_bytes(), capacity + 32768);
    // Taking it lets the output flow again.
    EXPECT_FALSE(output->take_text().empty());
    EXPECT_TRUE(output->wait_for_message(std::chrono::seconds(5)));
    // Ending the shell does not wait for the page either.
    EXPECT_EQ(harness.call("ssh_dispose_shell", Json { { "sessionId", shell_session } }).value, Json(true));
    EXPECT_TRUE(harness.page().wait_for("ssh:shellClosed", std::chrono::seconds(10)));
    // The page goes on taking what was under way, which lets the output pump end.
    read_until(*output, "never printed", std::chrono::milliseconds(500));
}

TEST_F(ShellTest, AStalledPageHoldsTheRemoteProgramCloseByAndCtrlCStillGoesOut)
{
    // An endless writer notes how far it got in a file; the page takes nothing.
    std::size_t const capacity = 64 * 1024;
    auto const tag = "held-" + std::to_string(::getpid());
    auto const progress = "~/" + tag + ".count";
    auto output = harness.shell(shell_session, Json::object(), capacity);
    harness.input(shell_session, "stty -echo; awk -v tag=" + tag + " 'BEGIN { for (i = 0;; i++) { printf \"%09d\\n\", i; fflush(); if (i % 1000 == 0) { print i > \"" + tag
        + ".count\"; close(\"" + tag + ".count\") } } }'\r");
    ASSERT_TRUE(output->wait_until_held_back(std::chrono::seconds(10)));
    // The writer comes to a stand: everything it wrote waits in the page's queue, our SSH window
    // and the pty, which together stay far below the window the other channels get (4 MiB). A
    // slow machine fills them later, so wait for two equal readings rather than a fixed time.
    auto const count = [&] { return harness.exec(shell_session, "cat " + progress)["stdout"].get<std::string>(); };
    auto first = count();
    bool still = false;
    for (int attempt = 0; attempt < 60 && !still; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        auto const next = count();
        still = next == first;
        first = next;
    }
    EXPECT_TRUE(still) << "the writer was still writing: " << first;
    auto const written = std::stoull(first.empty() ? "0" : first) * 10;
    EXPECT_LT(written, 2u * 1024 * 1024) << "the writer got " << written << " bytes ahead";
    // Ctrl+C reaches the program while its output is still held back.
    EXPECT_TRUE(output->holds_back());
    harness.input(shell_session, "\x03");
    bool gone = false;
    for (int attempt = 0; attempt < 100 && !gone; ++attempt) {
        // "[h]" keeps the pattern from matching the shell that runs pgrep.
        gone = harness.exec(shell_session, "pgrep -f 'tag=[h]" + tag.substr(1) + "' >/dev/null || echo gone")["stdout"] == "gone\n";
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(gone);
    harness.input(shell_session, "echo after-''interrupt\r");
    read_until(*output, "after-interrupt", std::chrono::seconds(20));
    harness.exec(shell_session, "rm -f " + progress);
}

TEST_F(ShellTest, DisposeEndsTheShellAndKeepsTheConnection)
{
    auto output = harness.shell(shell_session);
    read_until(*output, "$ ");
    EXPECT_EQ(harness.call("ssh_dispose_shell", Json { { "sessionId", shell_session } }).value, Json(true));
    ASSERT_TRUE(harness.page().wait_for("ssh:shellClosed", std::chrono::seconds(10)));
    EXPECT_EQ(harness.call("ssh_dispose_shell", Json { { "sessionId", shell_session } }).value, Json(true));
    auto beside = harness.exec(shell_session, "echo still here");
    EXPECT_EQ(beside["stdout"], "still here\n") << beside.dump();
    ASSERT_TRUE(output->wait_until_let_go(std::chrono::seconds(10)));
    EXPECT_EQ(closed(), 1u);
    auto second = harness.shell(shell_session);
    harness.input(shell_session, "echo second-shell\r");
    EXPECT_NE(read_until(*second, "second-shell\r\n").find("second-shell\r\n"), std::string::npos);
}

TEST_F(ShellTest, ASecondShellReplacesTheFirst)
{
    auto first = harness.shell(shell_session);
    auto second = harness.shell(shell_session);
    ASSERT_TRUE(harness.page().wait_for("ssh:shellClosed", std::chrono::seconds(10)));
    harness.input(shell_session, "echo second-alive\r");
    EXPECT_NE(read_until(*second, "second-alive\r\n").find("second-alive\r\n"), std::string::npos);
    EXPECT_EQ(closed(), 1u);
}

TEST_F(ShellTest, TracksTheWorkingDirectory)
{
    auto output = harness.shell(shell_session);
    EXPECT_EQ(harness.call("ssh_get_cwd", Json { { "sessionId", shell_session } }).value, Json(nullptr));
    // The server's bash prompt sets the title "user@host: dir". Output read in one piece
    // reports its first title, so the first prompt is awaited before the next one comes.
    read_until(*output, "$ ");
    harness.input(shell_session, "cd /usr/share\r");
    EXPECT_EQ(cwd_becomes("/usr/share"), "/usr/share");
    harness.input(shell_session, "cd\r");
    EXPECT_EQ(cwd_becomes("/home/vt_pass"), "/home/vt_pass");

    harness.input(shell_session, "PS1='> '; echo plain-prompt\r");
    read_until(*output, "plain-prompt\r\n");
    harness.input(shell_session, "printf '\\033]7;file://box/var/My%%20Log\\007'\r");
    EXPECT_EQ(cwd_becomes("/var/My Log"), "/var/My Log");
    // A title with a tilde takes the home that the probe learned.
    harness.input(shell_session, "printf '\\033]0;box: ~/src\\007'\r");
    EXPECT_EQ(cwd_becomes("/home/vt_pass/src"), "/home/vt_pass/src");
    // Control characters in a reported directory are never taken.
    harness.input(shell_session, "printf '\\033]7;file://box/tmp/a\\001b\\007'; echo done-bad\r");
    read_until(*output, "done-bad\r\n");
    EXPECT_EQ(harness.call("ssh_get_cwd", Json { { "sessionId", shell_session } }).value, "/home/vt_pass/src");
    // Of two reports in one piece of output (one write of printf), the first counts.
    harness.input(shell_session, "printf '\\033]7;file://box/srv/first\\007\\033]7;file://box/srv/second\\007'\r");
    EXPECT_EQ(cwd_becomes("/srv/first"), "/srv/first");
    // The directory outlives the shell.
    harness.call("ssh_dispose_shell", Json { { "sessionId", shell_session } });
    ASSERT_TRUE(harness.page().wait_for("ssh:shellClosed", std::chrono::seconds(10)));
    EXPECT_EQ(harness.call("ssh_get_cwd", Json { { "sessionId", shell_session } }).value, "/srv/first");
}

TEST_F(ShellTest, ACharacterSplitBetweenChunksStaysWhole)
{
    auto output = harness.shell(shell_session);
    harness.input(shell_session, "printf 'caf\\303'; sleep 0.3; printf '\\251!\\n'\r");
    auto text = read_until(*output, "caf\xC3\xA9!");
    EXPECT_NE(text.find("caf\xC3\xA9!"), std::string::npos) << text;
    EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos);
}

TEST(Shell, UnknownSessionIsNotConnected)
{
    SshHarness harness;
    auto channel = std::make_shared<RecordingChannel>();
    auto outcome = harness.call("ssh_shell", Json { { "args", { { "sessionId", "nobody" } } }, { "onData", harness.new_channel(channel) } });
    EXPECT_EQ(outcome.value, Json({ { "error", "Not connected" } }));
    EXPECT_EQ(harness.page().count("ssh:shellClosed"), 0u);
}

TEST(Shell, LocalSessionRunsALocalShell)
{
    SshHarness harness;
    harness.call("ssh_connect", Json { { "args", { { "sessionId", shell_session }, { "host", "" }, { "username", "" }, { "authType", "local" } } } });
    auto output = harness.shell(shell_session, Json { { "localShellPath", "/bin/sh" } });
    harness.input(shell_session, "echo local-$((40+2))\n");
    EXPECT_NE(read_until(*output, "local-42").find("local-42"), std::string::npos);
    EXPECT_EQ(harness.call("ssh_disconnect", Json { { "sessionId", shell_session } }).value, Json(true));
    EXPECT_TRUE(harness.page().wait_for("ssh:shellClosed", std::chrono::seconds(10)));
    EXPECT_EQ(harness.call("ssh_get_cwd", Json { { "sessionId", shell_session } }).value, Json(nullptr));
}

}
}
