// A fast exec stream read event by event over a real sshd: every byte arrives before the end,
// and a slow reader holds the command back instead of buffering its output.

#include "base/runtime.h"
#include "ssh/connect_and_authenticate.h"
#include "support/sshd_fixture.h"
#include "support/temp_home.h"

#include <asio/co_spawn.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_future.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;

// What a reader saw of a channel: the standard stream's size, and the other events by name.
struct Tally {
    std::uint64_t stdout_bytes { 0 };
    bool foreign_byte { false };
    std::vector<std::string> messages;
    bool closed { false };
};

struct Pace {
    // Events to take before returning (0: until the channel closes).
    std::size_t events { 0 };
    std::chrono::milliseconds pause_per_event { 0 };
};

asio::awaitable<void> read_events(ssh::SessionChannel& channel, Pace pace, Tally& tally)
{
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (std::size_t taken = 0; !tally.closed && (pace.events == 0 || taken < pace.events); ++taken) {
        auto next = channel.next_event();
        auto event = co_await std::move(next);
        if (auto* data = std::get_if<ssh::ChannelData>(&event)) {
            if (data->stream == ssh::OutputStream::Standard) {
                tally.stdout_bytes += data->bytes.size();
                tally.foreign_byte |= std::any_of(data->bytes.begin(), data->bytes.end(), [](char c) { return c != 'a'; });
            } else {
                tally.messages.push_back("stderr");
            }
        } else if (std::holds_alternative<ssh::ChannelEof>(event)) {
            tally.messages.push_back("eof");
        } else if (auto* exit = std::get_if<ssh::ChannelExitStatus>(&event)) {
            tally.messages.push_back("exit " + std::to_string(exit->status));
        } else if (std::holds_alternative<ssh::ChannelExitSignal>(event)) {
            tally.messages.push_back("signal");
        } else {
            tally.closed = true;
        }
        if (pace.pause_per_event.count() > 0) {
            timer.expires_after(pace.pause_per_event);
            co_await timer.async_wait(asio::use_awaitable);
        }
    }
}

struct ExecStream {
    std::string error;
    std::shared_ptr<ssh::Connection> connection;
    std::unique_ptr<ssh::SessionChannel> channel;
};

asio::awaitable<ExecStream> start_exec(std::string command)
{
    Sshd const& sshd = Sshd::shared();
    ssh::ConnectRequest request;
    request.host = sshd.host();
    request.port = sshd.port();
    request.username = password_user;
    request.auth_type = "password";
    request.password = user_password;
    auto connected = co_await ssh::connect_and_authenticate(std::move(request));
    ExecStream stream;
    if (!connected) {
        stream.error = connected.error();
        co_return stream;
    }
    stream.connection = connected.take();
    auto opened = co_await stream.connection->open_session_channel();
    if (!opened) {
        stream.error = opened.error();
        co_return stream;
    }
    stream.channel = opened.take();
    auto reply = co_await stream.channel->request_exec(std::move(command));
    if (!reply || reply.value() != ssh::RequestReply::Accepted)
        stream.error = reply ? "exec refused" : reply.error();
    co_return stream;
}

ExecStream exec_stream(std::string const& command)
{
    return asio::co_spawn(runtime(), start_exec(command), asio::use_future).get();
}

void read_on_runtime(ssh::SessionChannel& channel, Pace pace, Tally& tally)
{
    asio::co_spawn(runtime(), read_events(channel, pace, tally), asio::use_future).get();
}

std::string repeated_a(std::uint64_t size)
{
    return "head -c " + std::to_string(size) + " /dev/zero | tr '\\0' a";
}

// The server may report the exit before or after its EOF: the exit status is not held back
// by the window the way data is.
std::vector<std::string> sorted(std::vector<std::string> messages)
{
    std::sort(messages.begin(), messages.end());
    return messages;
}

std::vector<std::string> const normal_end { "eof", "exit 0" };

TEST(StreamIntegrity, EveryByteArrivesBeforeTheEnd)
{
    TempHome home;
    struct Case {
        char const* name;
        std::uint64_t size;
        // Taken first: paced so that the peer fills the window between two events, while
        // libssh already buffers the rest of it.
        Pace slow_start;
    } const cases[] = {
        { "fast reader", 300'000'000, {} },
        { "reader slow at first", 400'000'000, { 400, 3ms } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = exec_stream(repeated_a(c.size));
        ASSERT_EQ(stream.error, "");
        Tally tally;
        if (c.slow_start.events > 0)
            read_on_runtime(*stream.channel, c.slow_start, tally);
        read_on_runtime(*stream.channel, {}, tally);
        EXPECT_EQ(tally.stdout_bytes, c.size);
        EXPECT_FALSE(tally.foreign_byte);
        EXPECT_EQ(sorted(tally.messages), normal_end);
        EXPECT_TRUE(tally.closed);
    }
}

TEST(StreamIntegrity, SlowReaderHoldsTheCommandBack)
{
    TempHome home;
    std::uint64_t const size = 64 * 1024 * 1024;
    auto const marker = std::filesystem::path("/tmp") / ("vt-stream-done-" + std::to_string(::getpid()));
    std::filesystem::remove(marker);
    auto stream = exec_stream(repeated_a(size) + " && touch " + marker.string());
    ASSERT_EQ(stream.error, "");
    // About 16 MiB taken in a second: the rest must still wait on the server's side.
    Tally tally;
    read_on_runtime(*stream.channel, { 500, 2ms }, tally);
    EXPECT_FALSE(std::filesystem::exists(marker));
    read_on_runtime(*stream.channel, {}, tally);
    EXPECT_EQ(tally.stdout_bytes, size);
    EXPECT_EQ(sorted(tally.messages), normal_end);
    EXPECT_TRUE(std::filesystem::exists(marker));
    std::filesystem::remove(marker);
}

}
}
