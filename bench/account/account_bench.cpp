// Pushes per second of a 64 KiB blob with 50 concurrent users, with their p99 latency, on
// SQLite and on PostgreSQL; and the WebSocket relay of terminal data from one host to ten
// guests. Every figure is checked: each user's final version equals its accepted pushes, and
// each guest received every frame in order.

#include "clock.h"
#include "crypto.h"
#include "postgres_fixture.h"
#include "service.h"
#include "test_clients.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

using namespace vantrel::service;
using namespace vantrel::service::testing;
using nlohmann::json;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;
using Clocked = std::chrono::steady_clock;

namespace {

// Besides the load, this sets the number of threads and loopback addresses: register_users turns
// index i into 127.0.3.(i + 1), so a count above 255 would no longer give valid addresses.
constexpr int users = 50;
constexpr std::size_t blob_bytes = 64 * 1024;
constexpr auto push_duration = std::chrono::seconds(5);
constexpr int guests = 10;
constexpr int relay_frames = 4000;
constexpr std::size_t relay_payload_bytes = 64 * 1024;
// The host stays at most this many frames ahead of the slowest guest.
constexpr int relay_window = 64;

// Callers declare the Clock before the returned service, so it is destroyed after it; keep that
// order, as the service is given a reference.
std::unique_ptr<Service> start_service(std::string const& database, std::filesystem::path const& folder, ServiceLimits limits, Clock& clock)
{
    ServiceOptions options;
    // Port 0 lets the system choose a free port; callers take the real one from start().
    options.port = 0;
    options.database = database;
    options.outbox = (folder / "outbox.jsonl").string();
    options.log_requests = false;
    options.limits = limits;
    return std::make_unique<Service>(std::move(options), clock);
}

std::vector<std::string> register_users(std::uint16_t port, int count, std::string const& prefix)
{
    // Sized before the threads start: each writes only its own slot, so no lock is needed and
    // nothing reallocates under them.
    std::vector<std::string> tokens(static_cast<std::size_t>(count));
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            auto name = prefix + std::to_string(i);
            // Each user from an address of its own, as registrations are limited per address.
            HttpClient client(port, "/account-api", "127.0.3." + std::to_string(i + 1));
            tokens[static_cast<std::size_t>(i)] = register_user(client, name + "@bench.example", name)["token"];
        });
    }
    for (auto& thread : threads)
        thread.join();
    return tokens;
}

// One user's device pushing over one kept-alive connection as fast as the service answers.
struct Pusher {
    // One entry per answered request, including a refused one that ends the run.
    std::vector<double> latencies_ms;
    std::int64_t accepted { 0 };
    // The version the service last returned, sent as baseVersion of the next push; 0 until the
    // first push is accepted.
    std::int64_t version { 0 };
    bool failed { false };
};

// Sends one push at a time, the next only after the answer. The end is checked just before a
// request, so the last one may finish after it.
void push_until(std::uint16_t port, std::string const& token, Clocked::time_point end, Pusher& pusher)
{
    boost::asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    // Kept across requests, because a read may take in bytes beyond the current response and the
    // next read must find them.
    beast::flat_buffer buffer;
    auto blob = std::string(blob_bytes, 'A');
    while (Clocked::now() < end) {
        // Makes each accepted push's blob differ without changing its size: after 12 accepted
        // pushes it starts "12AAA". The count never shrinks, so no old digits remain, and 20
        // characters hold any non-negative 64-bit value.
        std::to_chars(blob.data(), blob.data() + 20, pusher.accepted);
        http::request<http::string_body> request { http::verb::put, "/account-api/api/data", 11 };
        request.set(http::field::host, "127.0.0.1");
        request.set(http::field::content_type, "application/json");
        request.set(http::field::authorization, "Bearer " + token);
        request.body() = json { { "blob", blob }, { "baseVersion", pusher.version } }.dump();
        // Sets Content-Length from the body, so it has to follow the assignment of the body.
        request.prepare_payload();
        // Started after the JSON is built, so the latency covers only sending the request and
        // reading the answer.
        auto started = Clocked::now();
        http::write(stream, request);
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        pusher.latencies_ms.push_back(std::chrono::duration<double, std::milli>(Clocked::now() - started).count());
        if (response.result_int() != 200) {
            pusher.failed = true;
            return;
        }
        pusher.version = json::parse(response.body())["version"];
        ++pusher.accepted;
    }
}

// Runs all pushers against one fresh service, then reads each user's data back to check it. The
// goal is only printed, not compared with the result.
void bench_pushes(std::string const& name, std::string const& database, std::filesystem::path const& folder, char const* goal)
{
    Clock clock;
    auto service = start_service(database, folder, ServiceLimits {}, clock);
    auto port = service->start();
    auto tokens = register_users(port, users, "pusher");

    std::vector<Pusher> pushers(users);
    std::vector<std::thread> threads;
    auto started = Clocked::now();
    auto end = started + push_duration;
    for (int i = 0; i < users; ++i)
        threads.emplace_back([&, i] { push_until(port, tokens[static_cast<std::size_t>(i)], end, pushers[static_cast<std::size_t>(i)]); });
    for (auto& thread : threads)
        thread.join();
    // Taken after the joins, so pushes still in flight at the deadline count in both the total and
    // the time.
    double seconds = std::chrono::duration<double>(Clocked::now() - started).count();

    std::vector<double> latencies;
    std::int64_t accepted = 0;
    int lost = 0;
    HttpClient client(port);
    for (int i = 0; i < users; ++i) {
        auto const& pusher = pushers[static_cast<std::size_t>(i)];
        latencies.insert(latencies.end(), pusher.latencies_ms.begin(), pusher.latencies_ms.end());
        accepted += pusher.accepted;
        auto stored = client.request("GET", "/api/data", std::nullopt, tokens[static_cast<std::size_t>(i)]).body;
        // Accepted pushes are expected to raise the version by one each from zero, so after 300 of
        // them the stored version must be 300. This counts users, not pushes.
        if (pusher.failed || stored["version"] != pusher.accepted || stored["blob"].get<std::string>().size() != blob_bytes)
            ++lost;
    }
    std::sort(latencies.begin(), latencies.end());
    // Needs the sorted list and rounds the index down: with 1000 samples, p99 is index 989 (0.99 *
    // 999 = 989.01).
    auto percentile = [&](double share) { return latencies.empty() ? 0.0 : latencies[static_cast<std::size_t>(share * static_cast<double>(latencies.size() - 1))]; };
    std::printf("%-11s %d users, 64 KiB blob: %8.0f pushes/s   p50 %6.2f ms   p99 %6.2f ms   users with a wrong count: %d   (%s)\n",
        name.c_str(), users, static_cast<double>(accepted) / seconds, percentile(0.5), percentile(0.99), lost, goal);
}

// Reads the number at the start of the payload without parsing the whole 64 KiB frame: a payload
// "17:xxx" gives 17, as from_chars stops at the colon. Without the marker or a digit the result is
// -1, which matches no expected sequence. The marker requires JSON without spaces.
std::int64_t sequence_of(std::string_view frame)
{
    constexpr std::string_view marker = "\"payload\":\"";
    auto at = frame.find(marker);
    if (at == std::string_view::npos)
        return -1;
    std::int64_t sequence = -1;
    std::from_chars(frame.data() + at + marker.size(), frame.data() + frame.size(), sequence);
    return sequence;
}

using WebSocket = beast::websocket::stream<beast::tcp_stream>;

// Connects, upgrades to WebSocket and authenticates. It returns after the first message from the
// service, whose content is not examined. The io_context must outlive the socket.
std::unique_ptr<WebSocket> open_socket(boost::asio::io_context& io, std::uint16_t port, std::string const& token)
{
    auto socket = std::make_unique<WebSocket>(io);
    beast::get_lowest_layer(*socket).connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    socket->handshake("127.0.0.1", "/account-api/ws");
    socket->write(boost::asio::buffer(json { { "type", "auth" }, { "token", token } }.dump()));
    beast::flat_buffer buffer;
    socket->read(buffer);
    return socket;
}

// Blocks until a frame of the given type arrives and discards those before it, so call it only
// where their loss does not matter.
json read_until(WebSocket& socket, std::string const& type)
{
    for (;;) {
        beast::flat_buffer buffer;
        socket.read(buffer);
        auto frame = json::parse(beast::buffers_to_string(buffer.data()));
        if (frame["type"] == type)
            return frame;
    }
}

// Sets up one host session with all guests joined, then sends numbered frames from this thread
// while one thread per guest counts and checks them. Token 0 belongs to the host, tokens 1 to 10
// to the guests.
void bench_relay(std::filesystem::path const& folder)
{
    Clock clock;
    ServiceLimits limits;
    // The per-connection limit (120 frames/s of at most 512 KB, about 61 MB/s) is lifted here:
    // this measures what the relay itself carries.
    limits.frames_per_second = 1000000;
    auto service = start_service((folder / "relay.db").string(), folder, limits, clock);
    auto port = service->start();
    auto tokens = register_users(port, guests + 1, "relay");

    boost::asio::io_context io;
    auto host = open_socket(io, port, tokens[0]);
    host->write(boost::asio::buffer(json { { "type", "create" }, { "kind", "terminal" }, { "title", "bench" } }.dump()));
    auto code = read_until(*host, "created")["code"].get<std::string>();

    std::vector<std::unique_ptr<WebSocket>> guest_sockets;
    for (int i = 1; i <= guests; ++i) {
        guest_sockets.push_back(open_socket(io, port, tokens[static_cast<std::size_t>(i)]));
        guest_sockets.back()->write(boost::asio::buffer(json { { "type", "join" }, { "code", code } }.dump()));
        // Waiting here keeps the host from sending before a guest is in; a guest that missed a
        // frame would not reach its full count.
        read_until(*guest_sockets.back(), "joined");
    }

    // Written by the readers and polled by the host loop, hence atomic. Each count is also the
    // sequence number its guest expects next.
    std::vector<std::atomic<int>> received(guests);
    std::atomic<int> out_of_order { 0 };
    std::vector<std::thread> readers;
    for (int i = 0; i < guests; ++i) {
        readers.emplace_back([&, i] {
            auto& socket = *guest_sockets[static_cast<std::size_t>(i)];
            beast::flat_buffer buffer;
            while (received[static_cast<std::size_t>(i)] < relay_frames) {
                socket.read(buffer);
                auto text = beast::buffers_to_string(buffer.data());
                // A read appends to the buffer, so the finished frame must be removed first.
                buffer.consume(buffer.size());
                if (text.find("\"type\":\"data\"") == std::string::npos)
                    continue;
                // The third data frame must carry 2. After one missing frame all later ones are
                // off by one, so a single gap raises this count many times.
                if (sequence_of(text) != received[static_cast<std::size_t>(i)])
                    ++out_of_order;
                ++received[static_cast<std::size_t>(i)];
            }
        });
    }

    auto slowest = [&] {
        int least = relay_frames;
        for (auto const& count : received)
            least = std::min(least, count.load());
        return least;
    };
    std::string payload(relay_payload_bytes, 'x');
    auto started = Clocked::now();
    for (int sequence = 0; sequence < relay_frames; ++sequence) {
        // Flow control: with nothing received yet, sequence 64 still goes out, while 65 waits
        // until the slowest guest has one frame. This bounds the frames waiting between host and
        // guests.
        while (sequence - slowest() > relay_window)
            std::this_thread::yield();
        // The colon ends the number for sequence_of. Overwriting the start in place keeps the
        // payload at 64 KiB.
        auto digits = std::to_string(sequence) + ":";
        std::copy(digits.begin(), digits.end(), payload.begin());
        host->write(boost::asio::buffer(json { { "type", "data" }, { "stream", "p1" }, { "payload", payload } }.dump()));
    }
    for (auto& reader : readers)
        reader.join();
    // The readers have finished by now, so the time runs until the last guest has its last frame.
    double seconds = std::chrono::duration<double>(Clocked::now() - started).count();
    // Counts payload bytes only, not the JSON around them: 4000 * 65536 bytes is about 262 MB.
    double megabytes_in = static_cast<double>(relay_frames) * static_cast<double>(relay_payload_bytes) / 1e6;
    int delivered = 0;
    for (auto const& count : received)
        delivered += count;
    std::printf("relay       1 host -> %d guests, 64 KiB frames: %6.0f frames/s in, %7.0f frames/s out, %6.1f MB/s of terminal data "
                "(%0.0f MB/s to guests)   delivered %d of %d, out of order %d   (goal: >= 100 MB/s, nothing lost)\n",
        guests, relay_frames / seconds, delivered / seconds, megabytes_in / seconds, megabytes_in * guests / seconds, delivered,
        relay_frames * guests, out_of_order.load());
}

}

int main()
{
    auto folder = std::filesystem::temp_directory_path() / ("vantrel-account-bench-" + random_hex(4));
    std::filesystem::create_directories(folder);
    std::printf("account service (the app opens a connection per request; here each user keeps one)\n");
    bench_pushes("SQLite", (folder / "bench.db").string(), folder, "no goal: one file, writes serialised");
    {
        // Scoped so that this object is destroyed before the relay is measured.
        PostgresServer postgres(Durability::Default);
        bench_pushes("PostgreSQL", postgres.new_database(), folder, "goal: >= 2000 pushes/s");
    }
    bench_relay(folder);
    // Each bench function has destroyed its service on return, so the folder is no longer in use
    // by one.
    std::filesystem::remove_all(folder);
    return 0;
}
