// Connection set-up and exec read throughput per cipher, beside OpenSSH's ssh on the same sshd.

#include "bench_setup.h"

#include <asio/this_coro.hpp>

using namespace vantrel;
using namespace vantrel::bench;

namespace {

// With 20 rounds, median() takes index 20 / 2 = 10 of the sorted times, the eleventh smallest,
// without averaging the middle two.
constexpr int connect_rounds = 20;
constexpr char const* gibibyte_command = "head -c 1073741824 /dev/zero";

// A failed login or channel throws; run_task rethrows it from the future's get(), and main catches
// nothing, so the bench ends.
asio::awaitable<double> connect_and_run_true(BenchClient const& client)
{
    auto start = Clock::now();
    auto connection = co_await client.connect();
    if (!connection)
        throw std::runtime_error(connection.error());
    auto channel = co_await connection.value()->open_session_channel();
    if (!channel)
        throw std::runtime_error(channel.error());
    co_await channel.value()->request_exec("true");
    // Waiting for ChannelClosed keeps the remote command's run and the channel's close inside the
    // measured time.
    while (!std::holds_alternative<ssh::ChannelClosed>(co_await channel.value()->next_event())) { }
    co_return seconds_since(start);
}

asio::awaitable<double> read_gibibyte(BenchClient const& client)
{
    auto connection = co_await client.connect();
    if (!connection)
        throw std::runtime_error(connection.error());
    auto channel = co_await connection.value()->open_session_channel();
    // Started after login and channel opening, so the result covers only the exec request and the
    // stream.
    auto start = Clock::now();
    co_await channel.value()->request_exec(gibibyte_command);
    std::size_t total = 0;
    for (;;) {
        auto bytes = co_await channel.value()->read();
        if (!bytes || bytes.value().empty())
            break;
        total += bytes.value().size();
    }
    auto elapsed = seconds_since(start);
    // This number must match the count in gibibyte_command and the 1073.741824 in main.
    if (total != 1073741824)
        std::fprintf(stderr, "read %zu bytes instead of 1 GiB\n", total);
    co_return elapsed;
}

}

int main()
{
    std::printf("%-30s %14s %14s\n", "", "vantrel", "OpenSSH ssh");
    for (char const* cipher : { "chacha20-poly1305@openssh.com", "aes256-gcm@openssh.com" }) {
        testing::SshdOptions options;
        options.ciphers = cipher;
        // One cipher on offer forces both clients onto it. The client keeps a reference to sshd,
        // so sshd is declared first and destroyed last.
        testing::Sshd sshd(options);
        BenchClient client(sshd);

        std::vector<double> ours, reference;
        // Alternating the two clients spreads drifting machine load over both medians.
        for (int round = 0; round < connect_rounds; ++round) {
            ours.push_back(run_task(connect_and_run_true(client)));
            reference.push_back(time_shell(client.openssh("", "true")));
        }
        std::printf("%s\n", cipher);
        std::printf("  %-28s %11.1f ms %11.1f ms\n", "connect+auth+true (median)", median(ours) * 1000, median(reference) * 1000);

        double ours_seconds = run_task(read_gibibyte(client));
        double reference_seconds = time_shell(client.openssh("", gibibyte_command) + " > /dev/null");
        // 1073741824 bytes are 1073.741824 decimal MB, so 2 s prints as 537 MB/s.
        std::printf("  %-28s %9.0f MB/s %9.0f MB/s\n", "exec read 1 GiB", 1073.741824 / ours_seconds, 1073.741824 / reference_seconds);
    }
    return 0;
}
