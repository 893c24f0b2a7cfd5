#include "ssh/remote_shell.h"

#include "base/runtime.h"
#include "ssh/cwd_tracker.h"
#include "ssh/shell_queue.h"
#include "ssh/utf8_text.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <atomic>

namespace vantrel::ssh {

namespace {

// Whatever a shell's remote program wrote ahead of a key's echo or the prompt after Ctrl+C is
// shown first, so its window is kept at the least libssh opens: asked for anything up to
// 1,280,000 bytes it opens that much at every read (the default would be 4 MiB). On a fast link
// all of it waits in libssh's buffer while the page is behind.
constexpr std::size_t shell_receive_window = 512 * 1024;

struct RemoteShell {
    // Whichever pump sees the end first ends the shell: true for that caller only.
    bool finish() { return !finished.exchange(true); }

    std::shared_ptr<SessionChannel> channel;
    std::shared_ptr<ShellQueue> input;
    std::shared_ptr<ShellOutput> output;
    SharedTextCell cwd;
    SharedTextCell home;
    std::atomic<bool> finished { false };
};

// Failures of single writes, resizes and EOF are ignored: the shell goes on until it ends.
// Its end (`ShellClose`, or the queue closed) ends the shell.
asio::awaitable<void> pump_input(std::shared_ptr<RemoteShell> shell)
{
    while (auto message = co_await shell->input->next()) {
        if (std::holds_alternative<ShellClose>(*message))
            break;
        if (auto* data = std::get_if<ShellData>(&*message)) {
            if (!data->bytes.empty())
                co_await shell->channel->write(std::move(data->bytes));
        } else if (auto* resize = std::get_if<ShellResize>(&*message)) {
            WindowSize size { resize->columns, resize->rows, resize->pixel_width, resize->pixel_height };
            co_await shell->channel->change_window(size);
        }
    }
    // The output pump may be held back by its reader; the shell ends here all the same.
    if (shell->finish()) {
        co_await shell->channel->send_eof();
        shell->output->shell_ended();
    }
    co_await shell->channel->close();
}

asio::awaitable<void> send_text(RemoteShell& shell, std::string text)
{
    if (text.empty())
        co_return;
    shell.output->send(std::move(text));
    // Back-pressure: the next chunk is taken from the connection only once the reader can take it.
    if (!shell.output->is_closed())
        co_await wait_until_ready(*shell.output);
}

asio::awaitable<void> pump_output(std::shared_ptr<RemoteShell> shell)
{
    CwdTracker tracker([home = shell->home] { return home->get(); });
    Utf8StreamDecoder standard_text;
    Utf8StreamDecoder error_text;
    bool ended_by_server = false;
    while (!shell->finished) {
        auto event = co_await shell->channel->next_event();
        if (auto* data = std::get_if<ChannelData>(&event)) {
            if (data->stream == OutputStream::Standard) {
                // The directory is stored before the chunk reaches the reader.
                if (auto directory = tracker.feed(data->bytes))
                    shell->cwd->set(std::move(*directory));
                co_await send_text(*shell, standard_text.decode(data->bytes));
            } else {
                co_await send_text(*shell, error_text.decode(data->bytes));
            }
            continue;
        }
        if (std::holds_alternative<ChannelExitSignal>(event))
            continue;
        ended_by_server = !std::holds_alternative<ChannelClosed>(event);
        break;
    }
    if (shell->finished)
        co_return;
    co_await send_text(*shell, standard_text.finish() + error_text.finish());
    if (!shell->finish())
        co_return;
    if (ended_by_server)
        co_await shell->channel->send_eof();
    shell->output->shell_ended();
    shell->input->close();
    co_await shell->channel->close();
}

std::string trimmed(std::string text)
{
    auto const blanks = " \t\r\n\v\f";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

}

asio::awaitable<void> probe_remote_home(std::shared_ptr<Connection> connection, SharedTextCell home)
{
    auto opened = co_await connection->open_session_channel();
    if (!opened)
        co_return;
    auto channel = opened.take();
    if (!co_await channel->request_exec("echo \"$HOME\""))
        co_return;
    std::string answer;
    for (;;) {
        auto event = co_await channel->next_event();
        if (auto* data = std::get_if<ChannelData>(&event)) {
            if (data->stream == OutputStream::Standard)
                answer += data->bytes;
            continue;
        }
        if (std::holds_alternative<ChannelEof>(event) || std::holds_alternative<ChannelClosed>(event))
            break;
    }
    auto text = trimmed(decode_utf8_lossy(answer));
    if (!text.empty() && text.front() == '/')
        home->set(std::move(text));
}

asio::awaitable<Result<std::unique_ptr<ShellInput>>> start_remote_shell(RemoteShellStart start)
{
    CO_TRY(auto opened, co_await start.connection->open_session_channel());
    std::shared_ptr<SessionChannel> channel = std::move(opened);
    channel->limit_receive_window(shell_receive_window);
    auto const& terminal = start.terminal;
    PtyRequest request { terminal.terminal_type, terminal.columns, terminal.rows, terminal.pixel_width, terminal.pixel_height };
    CO_TRY_OK(co_await channel->request_pty(std::move(request)));
    CO_TRY_OK(co_await channel->request_exec(start.command_line));

    auto queue = std::make_shared<ShellQueue>();
    auto shell = std::make_shared<RemoteShell>();
    shell->channel = std::move(channel);
    shell->input = queue;
    shell->output = std::move(start.output);
    shell->cwd = std::move(start.cwd);
    shell->home = start.home;
    asio::co_spawn(runtime(), probe_remote_home(start.connection, start.home), asio::detached);
    asio::co_spawn(runtime(), pump_output(shell), asio::detached);
    asio::co_spawn(runtime(), pump_input(shell), asio::detached);
    co_return std::make_unique<QueuedShellInput>(queue);
}

}
