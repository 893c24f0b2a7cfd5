// Prints the page's invoke round-trip time and the channel push throughput into the page.
// Needs a display (run under Xvfb).
#include "commands/util_commands.h"
#include "support/gui/live_page.h"
#include "support/temp_home.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

void invoke_round_trips(testing::LivePage& live)
{
    // performance.now() ticks in whole milliseconds in WebKit: time blocks of calls.
    auto sequential = live.run(R"(
        const ipc = window.__VANTREL_IPC__;
        const blocks = [];
        for (let b = 0; b < 5; b++) {
          const t0 = performance.now();
          for (let i = 0; i < 1000; i++) await ipc.invoke('ping', {});
          blocks.push((performance.now() - t0) / 1000);
        }
        return blocks;)");
    auto concurrent = live.run(R"(
        const ipc = window.__VANTREL_IPC__;
        const t0 = performance.now();
        await Promise.all(Array.from({ length: 10000 }, () => ipc.invoke('ping', {})));
        return (performance.now() - t0) / 10000;)");
    double best = 1e9;
    for (auto const& block : sequential)
        best = std::min(best, block.get<double>());
    std::printf("invoke round trip, awaited one by one: %.3f ms per call (best of 5 blocks of 1000)\n", best);
    std::printf("invoke, 10000 at once:                 %.3f ms per call\n", concurrent.get<double>());
}

void channel_throughput(testing::LivePage& live, std::size_t chunk_size)
{
    // Terminal-like text with characters that need escaping on the way.
    std::string chunk;
    while (chunk.size() < chunk_size)
        chunk += "line \"quoted\" \\ tab\t \x1b[32mgreen\x1b[0m \xc3\xa9\n";
    chunk.resize(chunk_size);
    std::size_t const total = 256u * 1024 * 1024;
    std::size_t const count = total / chunk_size;

    live.run("window.__bytes = 0; return true");
    auto ref = live.run("return window.__VANTREL_IPC__.channel((m) => { window.__bytes += m.length; }).__channel__");
    auto channel = live.page().channel(ref.get<std::uint64_t>());
    std::atomic<bool> sent { false };
    auto const start = std::chrono::steady_clock::now();
    std::thread sender([&] {
        for (std::size_t i = 0; i < count; ++i) {
            channel->send(Json(chunk));
            std::promise<void> ready;
            channel->when_ready([&] { ready.set_value(); });
            ready.get_future().wait();
        }
        sent = true;
    });
    // JavaScript counts UTF-16 units: the é of each line is one unit for two bytes.
    auto const expected_units = live.run("return " + Json(chunk).dump() + ".length").get<double>() * static_cast<double>(count);
    // Ask the page only now and then: each question is itself a trip through the page.
    auto next_check = std::chrono::steady_clock::now();
    live.spin_until([&] {
        if (!sent || std::chrono::steady_clock::now() < next_check)
            return false;
        next_check = std::chrono::steady_clock::now() + 5ms;
        return live.run("return window.__bytes").get<double>() >= expected_units;
    }, 300s);
    auto const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sender.join();
    std::printf("channel push, %4zu KiB chunks: %7.1f MB/s (%zu MB in %.2f s)\n", chunk_size / 1024,
        static_cast<double>(count * chunk_size) / 1e6 / seconds, count * chunk_size / 1000000, seconds);
}

}

int main()
{
    if (!testing::LivePage::display_available()) {
        std::fprintf(stderr, "ipc_bench: needs a display (try xvfb-run)\n");
        return 1;
    }
    testing::TempHome home;
    StateRegistry states;
    ipc::Dispatcher dispatcher(states);
    commands::register_util_commands(dispatcher);
    testing::LivePage live(home.app_data(), dispatcher);
    invoke_round_trips(live);
    channel_throughput(live, 64 * 1024);
    channel_throughput(live, 1024 * 1024);
    return 0;
}
