#pragma once

#include <nlohmann/json.hpp>

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vantrel::service::testing {

struct HttpReply {
    unsigned status { 0 };
    nlohmann::json body;
    std::map<std::string, std::string> headers;
};

// Speaks to the service as the app does: a new connection per request, `content-type:
// application/json` on every request, a bearer token when signed in. Its connections come from
// `source`, any address of 127.0.0.0/8, so that tests can be several clients.
class HttpClient {
public:
    explicit HttpClient(std::uint16_t port, std::string prefix = "/account-api", std::string source = "127.0.0.1");

    HttpReply request(std::string const& method, std::string const& path, std::optional<nlohmann::json> const& body = std::nullopt,
        std::string const& token = {}, std::map<std::string, std::string> const& headers = {}) const;
    HttpReply raw(std::string const& method, std::string const& path, std::string const& body, std::string const& token = {},
        std::map<std::string, std::string> const& headers = {}) const;

private:
    std::uint16_t m_port;
    std::string m_prefix;
    std::string m_source;
};

// A bare connection that a test holds open, to see what the service does with it.
class HeldConnection {
public:
    HeldConnection(std::uint16_t port, std::string const& source = "127.0.0.1");
    ~HeldConnection();
    HeldConnection(HeldConnection const&) = delete;
    HeldConnection& operator=(HeldConnection const&) = delete;

    void send(std::string const& text);
    // What arrives until the service closes the connection; nothing when it stays open that long.
    std::optional<std::string> read_until_closed(std::chrono::milliseconds timeout);
    bool closed_by_service(std::chrono::milliseconds timeout) { return read_until_closed(timeout).has_value(); }

private:
    int m_fd { -1 };
};

struct CloseInfo {
    std::uint16_t code { 0 };
    std::string reason;
};

// A WebSocket client whose reads run on its own thread, so that tests wait on frames with a
// time-out.
class WsClient {
public:
    explicit WsClient(std::uint16_t port, std::string const& path = "/account-api/ws");
    ~WsClient();

    void send(nlohmann::json const& frame);
    void send_text(std::string text);
    // The next text frame; nothing when none comes in time or the socket closed.
    std::optional<nlohmann::json> next(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Skips frames until one of the type comes.
    std::optional<nlohmann::json> next_of_type(std::string const& type, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::optional<CloseInfo> wait_closed(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Sends the auth frame and waits for "ready".
    nlohmann::json authenticate(std::string const& token);

private:
    void read_next();
    void write_next();

    boost::asio::io_context m_io;
    boost::beast::websocket::stream<boost::beast::tcp_stream> m_socket;
    boost::beast::flat_buffer m_buffer;
    std::deque<std::string> m_outgoing;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<nlohmann::json> m_frames;
    std::optional<CloseInfo> m_closed;
};

// Registers a user and answers the register reply's body.
nlohmann::json register_user(HttpClient const& client, std::string const& email, std::string const& username,
    std::string const& password = "correct horse battery");

}
