/*
 * Starts real shells on a terminal through LocalShell and checks what they print, how they end and
 * which directory they report. A test types with `write`; the output runs through
 * shell_output_to_page into a recording channel, and the end of the shell arrives as a closed
 * event on a recording page. `read_until` polls the channel, and checks that need the shell to be
 * gone wait for the closed event first. The directory goes to a third recorder, first as the home
 * folder and later as the output reports it.
 */
#include "ssh/local_shell.h"

#include "commands/shell_output_to_page.h"
#include "support/recording_page.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <mutex>
#include <cstdlib>
#include <regex>
#include <thread>

namespace vantrel::ssh {
namespace {

using namespace std::chrono_literals;
using testing::RecordingChannel;
using testing::RecordingPage;

constexpr char const* closed_event = "ssh:shellClosed";

// Keeps the last directory it was given. The mutex lets a test read the value while another thread
// reports a new one, and `value` returns a copy so that nothing refers to the guarded string after
// the lock is released.
class RecordedDirectory final : public WorkingDirectory {
public:
    void replace(std::string directory) override
    {
        std::lock_guard lock(m_mutex);
        m_value = std::move(directory);
    }
    // Gives way to a directory that is already known, so a starting value cannot overwrite a
    // reported one.
    void set_if_absent(std::string directory) override
    {
        std::lock_guard lock(m_mutex);
        if (!m_value)
            m_value = std::move(directory);
    }
    std::optional<std::string> value() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_value;
};

class LocalShellTest : public ::testing::Test {
protected:
    LocalShellOptions options(std::string shell = "/bin/sh")
    {
        LocalShellOptions options;
        options.shell_path = std::move(shell);
        options.terminal_type = "xterm-256color";
        return options;
    }

    // Returns null after recording the failure, because the fatal ASSERT macros work only in
    // functions that return void. Callers therefore assert the pointer before they use it.
    std::unique_ptr<LocalShell> start(LocalShellOptions options)
    {
        auto shell = LocalShell::spawn(std::move(options), page_output(), m_directory);
        if (!shell) {
            ADD_FAILURE() << shell.error();
            return nullptr;
        }
        return shell.take();
    }

    // What the shell printed until its output matches `pattern` (or the limit passes). The
    // terminal echoes what is typed, so a pattern must match only what the shell computed.
    std::string read_until(std::string const& pattern, std::chrono::milliseconds limit = 10s)
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        std::regex const wanted(pattern);
        std::string seen;
        // The text is collected over all rounds, so a match may span several messages. Each wait
        // is at most 50 ms, which keeps the deadline in force when the shell prints nothing.
        while (!std::regex_search(seen, wanted) && std::chrono::steady_clock::now() < deadline) {
            m_output->wait_for_message(50ms);
            seen += m_output->take_text();
        }
        // Not fatal: the caller still gets the text seen so far.
        EXPECT_TRUE(std::regex_search(seen, wanted)) << "no " << pattern << " in: " << seen;
        return seen;
    }

    std::size_t closed_count() const { return m_page->count(closed_event); }

    // The shell's output as the shell command gives it: text to `m_output`, the end to `m_page`.
    std::shared_ptr<ShellOutput> page_output() { return commands::shell_output_to_page(m_output, m_page, "session-1"); }

    // Declared first and so destroyed last, after the recorders below.
    testing::TempHome m_home;
    std::shared_ptr<RecordingChannel> m_output = std::make_shared<RecordingChannel>();
    std::shared_ptr<RecordingPage> m_page = std::make_shared<RecordingPage>();
    std::shared_ptr<RecordedDirectory> m_directory = std::make_shared<RecordedDirectory>();
};

TEST_F(LocalShellTest, RunsInTheHomeFolderWithTheSessionEnvironment)
{
    LocalShellOptions with_variables = options();
    // FOO appears twice and the later value must win. The quote in BAR must reach the shell
    // unchanged.
    with_variables.environment = { { "FOO", "a" }, { "BAR", "it's" }, { "FOO", "b" } };
    auto shell = start(with_variables);
    ASSERT_TRUE(shell);
    // Known as soon as the spawn returns, before the shell has been asked for anything.
    EXPECT_EQ(m_directory->value(), m_home.home().string());

    // The echoed line contains "<$((40 + 2))", so "<42:" can only come from the shell's own
    // arithmetic.
    shell->write("echo \"<$((40 + 2)):$FOO:$BAR:$TERM:$(pwd)>\"\n");
    std::string output = read_until("<42:[^>]*>");
    EXPECT_NE(output.find("<42:b:it's:xterm-256color:" + m_home.home().string() + ">"), std::string::npos) << output;

    shell->write("exit\n");
    EXPECT_TRUE(m_page->wait_for(closed_event, 10s));
}

TEST_F(LocalShellTest, TerminalTypeFromTheVariablesWins)
{
    LocalShellOptions with_term = options();
    // options() also sets a terminal type, xterm-256color, which this variable must override.
    with_term.environment = { { "TERM", "vt100" } };
    auto shell = start(with_term);
    ASSERT_TRUE(shell);
    shell->write("echo \"term=$TERM.\"\n");
    read_until("term=vt100\\.");
}

TEST_F(LocalShellTest, InterruptReachesTheForegroundCommand)
{
    // Only a controlling terminal turns the typed interrupt into a signal.
    auto shell = start(options());
    ASSERT_TRUE(shell);
    // The command marks its process id; the interrupt goes once that process runs `sleep`.
    auto const pid_file = m_home.home() / "foreground.pid";
    // `exec` replaces the inner shell but keeps its process id, so the id in the file becomes that
    // of `sleep`.
    shell->write("sh -c 'echo $$ > \"" + pid_file.string() + "\"; exec sleep 60'\n");
    auto const deadline = std::chrono::steady_clock::now() + 10s;
    bool sleeping = false;
    while (!sleeping && std::chrono::steady_clock::now() < deadline) {
        std::string pid;
        // The file may be missing or still empty in early rounds. `pid` then stays empty and the
        // loop tries again.
        std::ifstream(pid_file) >> pid;
        std::string command;
        if (!pid.empty())
            std::ifstream("/proc/" + pid + "/comm") >> command;
        sleeping = command == "sleep";
        if (!sleeping)
            std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(sleeping);
    shell->write("\x03");
    // The shell reads this line only when the sleep is over. That takes 60 seconds without the
    // interrupt, but read_until gives up after 10.
    shell->write("echo \"<$((6 * 7))>\"\n");
    read_until("<42>");
}

TEST_F(LocalShellTest, TerminalSizeFollowsResize)
{
    LocalShellOptions sized = options();
    sized.columns = 100;
    sized.rows = 30;
    auto shell = start(sized);
    ASSERT_TRUE(shell);
    shell->write("stty size\n");
    // `stty size` prints rows before columns, the reverse of the order that `resize` takes. The
    // typed command has no digits, so its echo cannot match.
    read_until("30 100");
    shell->resize(120, 40);
    shell->write("stty size\n");
    read_until("40 120");
}

TEST_F(LocalShellTest, ExitEndsTheShellWithOneClosedEvent)
{
    auto shell = start(options());
    ASSERT_TRUE(shell);
    shell->write("exit\n");
    ASSERT_TRUE(m_page->wait_for(closed_event, 10s));
    auto events = m_page->events();
    ASSERT_EQ(events.size(), 1u);
    // The payload is the session name that page_output passes on.
    EXPECT_EQ(events[0].payload, Json("session-1"));

    // Closing and dropping an ended shell emits nothing more.
    shell->close();
    shell.reset();
    // Waits for a second closed event, which must not come within 300 ms.
    EXPECT_FALSE(m_page->wait_for(closed_event, 300ms, 2));
}

TEST_F(LocalShellTest, CloseKillsAShellThatIgnoresTheHangUpAndReapsIt)
{
    auto shell = start(options());
    ASSERT_TRUE(shell);
    // With HUP ignored, the hang-up alone cannot end this shell. The echo shows "<$$>" without
    // digits, so the pattern finds only the printed process id.
    shell->write("trap '' HUP; echo \"pid=<$$>\"\n");
    std::smatch found;
    std::string output = read_until("pid=<[0-9]+>");
    // The match points into `output`, which must therefore be a named string that lives as long as
    // `found`.
    ASSERT_TRUE(std::regex_search(output, found, std::regex("pid=<([0-9]+)>")));
    pid_t child = std::stoi(found[1]);

    shell->close();
    ASSERT_TRUE(m_page->wait_for(closed_event, 10s));
    // Not merely dead: a zombie would still answer.
    EXPECT_EQ(kill(child, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(closed_count(), 1u);
}

TEST_F(LocalShellTest, DroppingTheShellEndsIt)
{
    auto shell = start(options());
    ASSERT_TRUE(shell);
    // No close() comes first: destroying the object must be enough to end the shell.
    shell.reset();
    EXPECT_TRUE(m_page->wait_for(closed_event, 10s));
}

TEST_F(LocalShellTest, FloodIsHeldBackBySlowPage)
{
    constexpr std::size_t capacity = 64 * 1024;
    // Must be replaced before `start`, because page_output hands the current channel to the new
    // shell.
    m_output = std::make_shared<RecordingChannel>(capacity);
    auto shell = start(options());
    ASSERT_TRUE(shell);
    shell->write("yes\n");

    std::size_t received = 0;
    std::size_t largest = 0;
    auto until = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < until) {
        // Emptying the queue only every 20 ms makes this reader slower than `yes`, so the queue
        // can fill up.
        std::this_thread::sleep_for(20ms);
        for (Json const& message : m_output->take_all()) {
            received += message.get_ref<std::string const&>().size();
            largest = std::max(largest, message.get_ref<std::string const&>().size());
        }
    }
    shell->close();
    ASSERT_TRUE(m_page->wait_for(closed_event, 10s));

    EXPECT_GT(received, capacity);
    // The limit below counts on this size: the queue may peak at 65536 + 8192 = 73728 bytes.
    EXPECT_LE(largest, 8192u);
    // One read may follow the last moment of readiness, nothing more.
    EXPECT_LE(m_output->max_queued_bytes(), capacity + 8192);
}

TEST_F(LocalShellTest, CharacterSplitAcrossReadsArrivesWhole)
{
    auto shell = start(options());
    ASSERT_TRUE(shell);
    // \303 and \251 are the two bytes of one character, and the pause puts them into separate
    // reads. In the echo, the ">" is followed by a typed backslash and not by a line end, so the
    // pattern skips it.
    shell->write("printf '<\\303'; sleep 0.3; printf '\\251>\\n'\n");
    std::string output = read_until("<[^>]*>\r\n");
    EXPECT_NE(output.find("<\xC3\xA9>"), std::string::npos) << output;
    EXPECT_EQ(output.find("\xEF\xBF\xBD"), std::string::npos) << output;
}

TEST_F(LocalShellTest, OutputReportsMoveTheWorkingDirectory)
{
    auto shell = start(options());
    ASSERT_TRUE(shell);
    // printf turns "%%" into one percent sign, so the terminal receives "a%20b", which decodes to
    // "a b". The echo holds backslashes and digits instead of the escape byte and reports nothing.
    shell->write("printf '\\033]7;file://host/tmp/a%%20b\\007done\\n'\n");
    read_until("done\r\n");
    // The report comes before "done" in the output, so it must have been handled by the time that
    // word is seen.
    EXPECT_EQ(m_directory->value(), "/tmp/a b");
}

TEST_F(LocalShellTest, StartFailuresNameTheStepAndEmitNothing)
{
    struct Case {
        char const* name;
        std::optional<std::string> shell_path;
        std::optional<std::string> shell_variable;
    };
    // A path that is not blank is used exactly as given: " /bin/sh" keeps its space, names no
    // file, and does not fall back to SHELL. A blank path counts as none, and the empty SHELL is
    // then tried and fails in the same way.
    std::vector<Case> const cases {
        { "path with a leading space", " /bin/sh", "/bin/sh" },
        { "missing program", "/no/such/shell", "/bin/sh" },
        { "empty SHELL", std::nullopt, "" },
        { "blank path and empty SHELL", "   ", "" },
    };
    char const* saved = std::getenv("SHELL");
    // Copied because the setenv calls below may invalidate the pointer from getenv.
    std::optional<std::string> old_shell = saved ? std::optional<std::string>(saved) : std::nullopt;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("SHELL", c.shell_variable->c_str(), 1);
        LocalShellOptions failing = options();
        failing.shell_path = c.shell_path;
        auto shell = LocalShell::spawn(failing, page_output(), m_directory);
        ASSERT_FALSE(shell);
        EXPECT_EQ(shell.error(), "spawn shell: No such file or directory");
    }
    if (old_shell)
        setenv("SHELL", old_shell->c_str(), 1);
    else
        unsetenv("SHELL");
    EXPECT_EQ(closed_count(), 0u);
    // A failed start must not record the home folder either.
    EXPECT_EQ(m_directory->value(), std::nullopt);
}

TEST_F(LocalShellTest, DefaultShellIsShellVariable)
{
    char const* saved = std::getenv("SHELL");
    std::optional<std::string> old_shell = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("SHELL", "/bin/bash", 1);
    auto shell = start(options("  "));
    // The shell has been chosen by now, so the variable can be put back before an assertion may
    // leave the test.
    if (old_shell)
        setenv("SHELL", old_shell->c_str(), 1);
    ASSERT_TRUE(shell);
    // Expands to "bash" only where BASH_VERSION is set, so another shell would print "v=<>".
    shell->write("echo \"v=<${BASH_VERSION:+bash}>\"\n");
    read_until("v=<bash>");
}

}
}
