#pragma once

// A plain HTTP/1.1 server on 127.0.0.1 for the tests. Every connection runs the test's handler
// on its own thread with blocking reads and writes, so a handler can hold a response back,
// send it in pieces, or watch for the client hanging up.

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vantrel::testing {

struct ReceivedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the first header of that name (any case), if there is one.
    std::optional<std::string> header(std::string_view name) const;
};

class ServerConnection {
public:
    explicit ServerConnection(asio::ip::tcp::socket socket);

    // The next request on the connection; nothing once the client closed it.
    std::optional<ReceivedRequest> read_request();
    // False once the client is gone.
    bool write(std::string_view data);
    // Waits until the client closes the connection; false when it is still open at the deadline.
    bool wait_closed(std::chrono::milliseconds timeout);

private:
    bool fill();

    asio::ip::tcp::socket m_socket;
    std::string m_buffer;
};

class TestHttpServer {
public:
    using Handler = std::function<void(ServerConnection&)>;

    explicit TestHttpServer(Handler handler);
    ~TestHttpServer();
    TestHttpServer(TestHttpServer const&) = delete;
    TestHttpServer& operator=(TestHttpServer const&) = delete;

    std::uint16_t port() const { return m_port; }
    std::string url(std::string_view path) const;

private:
    void accept_next();

    Handler m_handler;
    asio::io_context m_io;
    asio::ip::tcp::acceptor m_acceptor;
    std::uint16_t m_port { 0 };
    std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::thread m_thread;
};

// A one-shot signal between a test and a server handler.
class Gate {
public:
    void open() { std::call_once(m_once, [this] { m_promise.set_value(); }); }
    // False when the gate stayed shut past the deadline.
    bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return m_future.wait_for(timeout) == std::future_status::ready;
    }

private:
    std::once_flag m_once;
    std::promise<void> m_promise;
    std::shared_future<void> m_future { m_promise.get_future().share() };
};

// "HTTP/1.1 <status line>", "Connection: close", the headers and the blank line that ends them.
std::string response_head(std::string_view status_line, std::vector<std::pair<std::string, std::string>> const& headers);
// One piece of a chunked body; the empty piece ends the body.
std::string chunk(std::string_view data);

}
