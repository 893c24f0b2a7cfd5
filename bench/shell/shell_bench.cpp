// Keystroke echo round trip through a remote shell, and shell output throughput into a page
// channel, beside `ssh -tt host cat file > /dev/null` on the same sshd. `--echo-only` skips the
// throughput (bench/terminal prints the echo beside the window's).

#include "../ssh/bench_setup.h"

#include "commands/ssh_commands.h"
#include "ssh/ssh_state.h"
#include "support/call_command.h"
#include "support/recording_page.h"

#include <cstdlib>
#include <string_view>
#include <thread>

using namespace vantrel;
using namespace vantrel::bench;

namespace {

constexpr int keystrokes = 1000;
constexpr char const* big_file = "/tmp/vantrel-shell-bench.txt";
constexpr std::size_t big_file_bytes = 268435456;

// The page side of one shell: a dispatcher with the SSH commands and a channel that the
// bench takes from as fast as it can.
class ShellPage {
public:
    explicit ShellPage(BenchClient const& client)
        : m_dispatcher(m_states)
    {
        m_states.manage(m_state);
        commands::register_ssh_commands(m_dispatcher);
        auto connection = run_task(client.connect());
        if (!connection)
            throw std::runtime_error(connection.error());
        ssh::SshSession session;
        session.handle = connection.take();
        m_state->insert(session_id, std::move(session));
        m_page->add_channel(1, m_output);
        auto started = testing::call_command(m_dispatcher, "ssh_shell",
            Json { { "args", { { "sessionId", session_id } } }, { "onData", { { "__channel__", 1 } } } }, m_page);
        if (!started.resolved || !started.value.contains("ok"))
            throw std::runtime_error("shell did not start: " + started.value.dump());
    }

    // The shell and the last keys' tasks run on after the bench is done with them; they use
    // the dispatcher and the state, so those go only once the tasks have ended.
    ~ShellPage()
    {
        m_state->disconnect_all();
        if (!m_dispatcher.wait_until_idle(std::chrono::seconds(10))) {
            // Nothing may be destroyed under a task that still runs.
            std::fprintf(stderr, "shell_bench: the shell did not end within 10 s\n");
            std::_Exit(1);
        }
    }
    ShellPage(ShellPage const&) = delete;
    ShellPage& operator=(ShellPage const&) = delete;

    void type(std::string const& text)
    {
        ipc::Invocation invocation { "ssh_input", Json { { "args", { { "sessionId", session_id }, { "data", text } } } }.dump(), m_page,
            std::make_unique<testing::PromiseReply>(std::promise<testing::Outcome>()) };
        m_dispatcher.handle(std::move(invocation));
    }

    // Takes output until it holds `needle`; answers how many bytes were taken.
    std::size_t take_until(std::string const& needle)
    {
        std::size_t taken = 0;
        std::string tail;
        for (;;) {
            m_output->wait_for_message(std::chrono::milliseconds(100));
            auto text = m_output->take_text();
            taken += text.size();
            tail = tail.substr(tail.size() > needle.size() ? tail.size() - needle.size() : 0) + text;
            if (tail.find(needle) != std::string::npos)
                return taken;
        }
    }

private:
    static constexpr char const* session_id = "bench";
    StateRegistry m_states;
    std::shared_ptr<ssh::SshState> m_state { std::make_shared<ssh::SshState>() };
    ipc::Dispatcher m_dispatcher;
    std::shared_ptr<testing::RecordingPage> m_page { std::make_shared<testing::RecordingPage>() };
    std::shared_ptr<testing::RecordingChannel> m_output { std::make_shared<testing::RecordingChannel>(1 << 20) };
};

}

int main(int argc, char** argv)
{
    bool const echo_only = argc > 1 && std::string_view(argv[1]) == "--echo-only";
    testing::Sshd sshd;
    BenchClient client(sshd);
    if (!echo_only)
        time_shell(client.openssh("", "head -c " + std::to_string(big_file_bytes / 4 * 3) + " /dev/zero | base64 -w 100 > " + big_file));

    ShellPage page(client);
    // Once "ready" is out, the terminal is in its cooked mode: it echoes every key itself.
    page.type("echo rea''dy; cat\r");
    page.take_until("ready\r\n");
    std::vector<double> round_trips;
    for (int i = 0; i < keystrokes; ++i) {
        auto start = Clock::now();
        page.type("x");
        page.take_until("x");
        round_trips.push_back(seconds_since(start) * 1000);
    }
    // The line ends, then Ctrl+D ends cat at its input's end, and what is typed next waits for the
    // shell. Ctrl+C raced the next command: the dying cat could still read it, and it was lost.
    page.type("\r\x04");
    std::printf("keystroke echo through a remote shell (%d keys): median %.3f ms, p99 %.3f ms\n", keystrokes, median(round_trips),
        percentile(round_trips, 0.99));
    if (echo_only)
        return 0;

    page.type(std::string("stty -echo; cat ") + big_file + "; echo fini''shed\r");
    auto start = Clock::now();
    auto taken = page.take_until("finished");
    auto ours = seconds_since(start);
    auto reference = time_shell(client.openssh("-tt", std::string("cat ") + big_file) + " > /dev/null");
    std::printf("shell output of %zu MB: vantrel into a channel %.0f MB/s, ssh -tt cat > /dev/null %.0f MB/s\n",
        big_file_bytes / 1000000, taken / 1e6 / ours, big_file_bytes / 1e6 / reference);
    time_shell(client.openssh("", std::string("rm -f ") + big_file));
    return 0;
}
