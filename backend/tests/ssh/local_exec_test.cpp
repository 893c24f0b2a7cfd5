/*
 * Runs real shell commands through exec_local and checks their output, exit code, input, output
 * cap and timeout. `start` spawns a coroutine on the runtime and hands back a future; `run` blocks
 * on that future, so a test reads like a plain call while several commands can still be in flight.
 * A failed start or a timeout comes back as an error text, whereas a command that fails by itself
 * is a result with a non-zero code. The fixture provides a temporary home, the folder in which the
 * commands start.
 */
#include "ssh/local_exec.h"

#include "base/runtime.h"
#include "support/temp_home.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <future>
#include <optional>
#include <fstream>
#include <thread>

namespace vantrel::ssh {
namespace {

using namespace std::chrono_literals;

// Started on the runtime as a command would be; co_spawn needs a result it can default-construct.
std::future<std::optional<ExecResult>> start(std::string command, std::chrono::milliseconds timeout, std::optional<std::string> input = std::nullopt)
{
    // Captures nothing and takes its arguments by value: the coroutine can outlive this function,
    // so a capture or a reference to a local would dangle once `start` returns.
    auto task = [](std::string command, std::chrono::milliseconds timeout, std::optional<std::string> input) -> asio::awaitable<std::optional<ExecResult>> {
        // As the page sends it: the input follows the command.
        LateInputs inputs;
        // Stays as constructed when there is no input, and the command then reads from /dev/null.
        ExecInput given;
        if (input) {
            // The input is expected first and delivered under the same name afterwards. `inputs`
            // sits in the coroutine frame, so it lives until the command has ended.
            given = std::move(*inputs.expect("input"));
            inputs.deliver("input", std::move(*input));
        }
        co_return co_await exec_local(std::move(command), timeout, std::move(given));
    };
    return asio::co_spawn(runtime(), task(std::move(command), timeout, std::move(input)), asio::use_future);
}

ExecResult run(std::string command, std::chrono::milliseconds timeout = 30s, std::optional<std::string> input = std::nullopt)
{
    // `get` rethrows what the coroutine threw. Otherwise the optional is filled, because the only
    // return of the coroutine gives a result.
    return *start(std::move(command), timeout, std::move(input)).get();
}

// Running means neither gone nor a zombie waiting for its parent.
bool is_running(pid_t pid)
{
    // The state letter follows the name in parentheses. In "4242 (sleep) S 1" the text ") " is
    // found at 11, so the letter is at 13. A process that is gone has no such file, and reading
    // the line fails.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    auto state = line.find(") ");
    return state != std::string::npos && line[state + 2] != 'Z';
}

class LocalExecTest : public ::testing::Test {
protected:
    // As the application does: a child that leaves its input unread must not end this process.
    static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }
    testing::TempHome m_home;
};

TEST_F(LocalExecTest, CollectsOutputAndCode)
{
    struct Case {
        std::string command;
        std::string standard_output;
        std::string standard_error;
        std::int32_t code;
    };
    // Death by a signal is reported as 128 plus its number: 128 + 15 = 143 for TERM, 128 + 9 = 137
    // for KILL. The byte \377 is not valid UTF-8 and comes back as the replacement character.
    // `cat` without input must see the end at once instead of waiting.
    std::vector<Case> const cases {
        { "echo ok; exit 3", "ok\n", "", 3 },
        { "echo out; echo err >&2", "out\n", "err\n", 0 },
        { "echo only >&2; exit 1", "", "only\n", 1 },
        { "kill -TERM $$", "", "", 143 },
        { "kill -KILL $$", "", "", 137 },
        { "", "", "", 0 },
        { "printf 'a\\377b'", "a\xEF\xBF\xBD" "b", "", 0 },
        { "cat; echo \"read:$?\"", "read:0\n", "", 0 },
        { "readlink /proc/self/fd/0", "/dev/null\n", "", 0 },
        { "pwd", m_home.home().string() + "\n", "", 0 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.command);
        ExecResult result = run(c.command);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result.value().standard_output, c.standard_output);
        EXPECT_EQ(result.value().standard_error, c.standard_error);
        EXPECT_EQ(result.value().code, c.code);
    }
}

TEST_F(LocalExecTest, GivenInputIsReadToItsEnd)
{
    // 8 * 1024 * 1024 = 8388608 bytes, the count that `wc -c` must print, and far more than a pipe
    // holds by default.
    std::string const large(8 * 1024 * 1024, 'i');
    struct Case {
        std::string command;
        std::string input;
        std::string standard_output;
    };
    std::vector<Case> const cases {
        { "cat", "line one\nline two", "line one\nline two" },
        { "cat; echo end", "", "end\n" },
        { "wc -c", large, "8388608\n" },
        // Prints more than a pipe holds before it reads: writing and reading go on together.
        { "head -c 6291456 /dev/zero >&2; wc -c", large, "8388608\n" },
        // Ends without reading: the unsent rest is dropped, the outcome stays.
        { "echo done", large, "done\n" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.command);
        ExecResult result = run(c.command, 30s, c.input);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result.value().standard_output, c.standard_output);
        EXPECT_EQ(result.value().code, 0);
    }
}

TEST_F(LocalExecTest, KeepsTheFirstBytesOfEachStream)
{
    // Both streams get 6 MiB, which is above the cap. The error stream is written only after the
    // first pipeline has ended, so output past the cap must still be taken from the pipe; left
    // there, it would block the command.
    ExecResult result = run("head -c 6291456 /dev/zero | tr '\\0' o; head -c 6291456 /dev/zero | tr '\\0' e >&2");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result.value().standard_output, std::string(exec_output_cap, 'o'));
    EXPECT_EQ(result.value().standard_error, std::string(exec_output_cap, 'e'));
}

TEST_F(LocalExecTest, CharacterCutByTheCapBecomesReplacement)
{
    // One byte, then two-byte characters: the cap falls after the first byte of one.
    ExecResult result = run("printf a; yes '\xC3\xA9' | tr -d '\\n' | head -c 6000000");
    ASSERT_TRUE(result) << result.error();
    std::string const& text = result.value().standard_output;
    // The cap is even, and after the "a" an odd number of bytes is left, so the last one is half a
    // character. It is replaced by three bytes. With a cap of 6 the text would be "a", two whole
    // characters and the replacement: 6 - 1 + 3 = 8 bytes.
    ASSERT_EQ(text.size(), exec_output_cap - 1 + 3);
    EXPECT_EQ(text.substr(0, 3), "a\xC3\xA9");
    EXPECT_EQ(text.substr(text.size() - 5), "\xC3\xA9\xEF\xBF\xBD");
}

TEST_F(LocalExecTest, TimeOutKillsTheWholeProcessGroup)
{
    auto pid_file = m_home.home() / "sleep.pid";
    // The sleep is a background child of the shell, so killing the shell alone would leave it
    // running. Its process id goes to a file because a timed-out command returns no output.
    ExecResult result = run("sleep 60 & echo $! > '" + pid_file.string() + "'; wait", 1500ms);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Command timed out after 1 seconds");

    std::ifstream file(pid_file);
    pid_t sleeper = 0;
    ASSERT_TRUE(file >> sleeper);
    auto deadline = std::chrono::steady_clock::now() + 5s;
    // The result may arrive before the killed sleep has vanished from the process table, so its
    // end is polled for up to 5 seconds.
    while (is_running(sleeper) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(is_running(sleeper));
}

TEST_F(LocalExecTest, TimeOutMessageRoundsDownToSeconds)
{
    struct Case {
        std::chrono::milliseconds timeout;
        char const* message;
    };
    std::vector<Case> const cases {
        { 0ms, "Command timed out after 0 seconds" },
        { 999ms, "Command timed out after 0 seconds" },
        { 1500ms, "Command timed out after 1 seconds" },
        { 120000ms, "Command timed out after 120 seconds" },
    };
    for (Case const& c : cases)
        EXPECT_EQ(exec_timeout_message(c.timeout), c.message);
}

TEST_F(LocalExecTest, MissingHomeFolderFailsWithTheSystemText)
{
    // Commands start in the HOME folder, so a missing one makes the start itself fail, with an
    // error text instead of an exit code.
    setenv("HOME", (m_home.home() / "gone").c_str(), 1);
    ExecResult result = run("true");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "No such file or directory");
}

TEST_F(LocalExecTest, RunsSideBySide)
{
    std::vector<std::future<std::optional<ExecResult>>> running;
    for (int i = 0; i < 8; ++i)
        running.push_back(start("sleep 0.5; echo " + std::to_string(i), 30s));
    // The futures are read in the order of their start, whichever command ends first. Output i
    // must come from command i, so mixed-up results would show.
    for (int i = 0; i < 8; ++i) {
        ExecResult result = *running[std::size_t(i)].get();
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result.value().standard_output, std::to_string(i) + "\n");
    }
}

}
}
