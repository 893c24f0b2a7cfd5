#include "ssh/exec_remote.h"

#include "ssh/utf8_text.h"

#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <csignal>
#include <cstring>

namespace vantrel::ssh {

namespace {

constexpr char const* connection_lost_text = "The connection closed before the command finished";

struct Collection {
    std::string standard_output;
    std::string standard_error;
    std::int32_t code { 0 };
    // An exit status or signal arrived.
    bool ended { false };
};

void keep(std::string& buffer, std::string const& bytes)
{
    if (buffer.size() < exec_output_cap)
        buffer += bytes;
}

// How long a timed-out command's stop may wait for the server's answer to its "exec" request.
constexpr std::chrono::seconds stop_limit(5);

// The command's channel, kept by the caller so that a time-out can still stop the command.
struct CommandChannel {
    std::unique_ptr<SessionChannel> channel;
};

asio::awaitable<Collection> collect(SessionChannel& channel)
{
    Collection collected;
    for (;;) {
        auto event = co_await channel.next_event();
        if (auto* data = std::get_if<ChannelData>(&event))
            keep(data->stream == OutputStream::Standard ? collected.standard_output : collected.standard_error, data->bytes);
        else if (auto* status = std::get_if<ChannelExitStatus>(&event)) {
            collected.code = static_cast<std::int32_t>(status->status);
            collected.ended = true;
        } else if (auto* signal = std::get_if<ChannelExitSignal>(&event)) {
            collected.code = signal_exit_code(signal->signal);
            collected.ended = true;
        } else if (std::holds_alternative<ChannelClosed>(event)) {
            break;
        }
    }
    co_return collected;
}

// The "exec" request's outcome, kept for the caller.
asio::awaitable<void> request(SessionChannel& channel, std::string command, std::optional<Result<RequestReply>>& outcome)
{
    outcome = co_await channel.request_exec(std::move(command));
}

// A command that ends without reading all of its input closes the channel under the write:
// its outcome is what counts, so a failed send (and the end of input after it) is no failure
// of the call.
asio::awaitable<void> write_input(SessionChannel& channel, std::string input)
{
    if (input.empty())
        co_return;
    auto written = co_await channel.write(std::move(input));
    (void)written;
}

asio::awaitable<void> end_input(SessionChannel& channel)
{
    auto ended = co_await channel.send_eof();
    (void)ended;
}

// The bytes and their end are queued together, once the bytes are here.
asio::awaitable<void> send_input(SessionChannel& channel, ExecInput input)
{
    using namespace asio::experimental::awaitable_operators;
    auto bytes = co_await input.take();
    co_await (write_input(channel, std::move(bytes)) && end_input(channel));
}

asio::awaitable<ExecResult> run_and_collect(Connection& connection, std::string command, ExecInput input, CommandChannel& held)
{
    using namespace asio::experimental::awaitable_operators;
    CO_TRY(auto opened, co_await connection.open_session_channel());
    held.channel = std::move(opened);
    auto& channel = *held.channel;
    // The request, the input and its end are queued on the channel's send lane at once (an
    // input on its way, as soon as it is here): each goes out as soon as the one before it is
    // done, with no turn through this task between them. Without input the command still sees
    // its input end, as a local one reads /dev/null: a `cat` or a `read` would otherwise wait
    // for the time-out. A request that fails leaves the channel closed, which ends the rest.
    // Each co_await stands as a statement of its own: g++ 12 miscompiles one inside `?:` or `&&`.
    std::optional<Result<RequestReply>> requested;
    Collection collected = co_await (request(channel, std::move(command), requested) && send_input(channel, std::move(input)) && collect(channel));
    // A refused command is no error: the server's close ended the collection.
    if (requested && !*requested)
        co_return fail(requested->error());
    // The channel went with its connection before the command's end was reported: what
    // arrived is no outcome.
    if (!collected.ended && !connection.is_open())
        co_return fail(connection_lost_text);
    co_return ExecOutput { decode_utf8_lossy(collected.standard_output), decode_utf8_lossy(collected.standard_error), collected.code };
}

// Optional only because co_spawn needs a value it can default-construct.
asio::awaitable<std::optional<ExecResult>> run_with_timeout(std::shared_ptr<Connection> connection, std::string command, std::chrono::milliseconds timeout,
    ExecInput input)
{
    using namespace asio::experimental::awaitable_operators;
    CommandChannel held;
    asio::steady_timer timer(co_await asio::this_coro::executor, timeout);
    auto outcome = co_await (run_and_collect(*connection, std::move(command), std::move(input), held) || timer.async_wait(asio::use_awaitable));
    if (outcome.index() == 0)
        co_return std::get<0>(std::move(outcome));
    if (held.channel) {
        // The signal goes after the answer to an "exec" still pending, which may start the
        // command: closing the channel alone leaves it running on the server.
        timer.expires_after(stop_limit);
        co_await (held.channel->send_signal("KILL") || timer.async_wait(asio::use_awaitable));
        co_await held.channel->close();
    }
    co_return fail(exec_timeout_message(timeout));
}

}

std::int32_t signal_exit_code(std::string const& signal_name)
{
    for (int number = 1; number < NSIG; ++number) {
        char const* name = sigabbrev_np(number);
        if (name && signal_name == name)
            return 128 + number;
    }
    return 255;
}

asio::awaitable<ExecResult> exec_remote(std::shared_ptr<Connection> connection, std::string command, std::chrono::milliseconds timeout, ExecInput input)
{
    // The race of the command and its time-out runs on one strand: cancelling the loser is
    // then never concurrent with its own progress.
    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    auto result = co_await asio::co_spawn(strand, run_with_timeout(std::move(connection), std::move(command), timeout, std::move(input)), asio::use_awaitable);
    co_return std::move(*result);
}

}
