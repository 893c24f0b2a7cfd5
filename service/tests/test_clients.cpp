#include "test_clients.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vantrel::service::testing {

namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

HttpClient::HttpClient(std::uint16_t port, std::string prefix, std::string source)
    : m_port(port)
    , m_prefix(std::move(prefix))
    , m_source(std::move(source))
{
}

HttpReply HttpClient::request(std::string const& method, std::string const& path, std::optional<nlohmann::json> const& body,
    std::string const& token, std::map<std::string, std::string> const& headers) const
{
    return raw(method, path, body ? body->dump() : std::string(), token, headers);
}

// Sends the body exactly as given, so a test can post text that is not JSON, and blocks until the
// whole reply is read.
HttpReply HttpClient::raw(std::string const& method, std::string const& path, std::string const& body, std::string const& token,
    std::map<std::string, std::string> const& headers) const
{
    boost::asio::io_context io;
    boost::beast::tcp_stream stream(io);
    stream.socket().open(tcp::v4());
    stream.socket().bind(tcp::endpoint(boost::asio::ip::make_address(m_source), 0));
    stream.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), m_port));
    http::request<http::string_body> message { http::string_to_verb(method), m_prefix + path, 11 };
    message.set(http::field::host, "127.0.0.1");
    message.set(http::field::content_type, "application/json");
    // Setting a field replaces one of the same name, so a caller's header can override the content
    // type, while a non-empty token wins over an authorization header passed in.
    for (auto const& [name, value] : headers)
        message.set(name, value);
    if (!token.empty())
        message.set(http::field::authorization, "Bearer " + token);
    message.body() = body;
    message.prepare_payload();
    http::write(stream, message);

    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    HttpReply reply;
    reply.status = response.result_int();
    // Parsing without exceptions gives a discarded value for an empty or non-JSON body; it becomes
    // null, so the status can still be checked.
    reply.body = nlohmann::json::parse(response.body(), nullptr, false);
    if (reply.body.is_discarded())
        reply.body = nullptr;
    for (auto const& field : response)
        reply.headers[std::string(field.name_string())] = std::string(field.value());
    boost::system::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    return reply;
}

WsClient::WsClient(std::uint16_t port, std::string const& path)
    : m_socket(m_io)
{
    boost::beast::get_lowest_layer(m_socket).connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    m_socket.handshake("127.0.0.1:" + std::to_string(port), path);
    m_socket.read_message_max(64 * 1024 * 1024);
    // The first read is queued before the thread starts: run() returns as soon as it has no work,
    // and the thread would end at once.
    read_next();
    m_thread = std::thread([this] { m_io.run(); });
}

WsClient::~WsClient()
{
    // Closing on the I/O thread aborts the pending read. Its handler sees the error and queues no
    // further read, so run() runs out of work and join() returns.
    boost::asio::post(m_io, [this] {
        boost::system::error_code ignored;
        boost::beast::get_lowest_layer(m_socket).socket().close(ignored);
    });
    m_thread.join();
}

void WsClient::read_next()
{
    m_socket.async_read(m_buffer, [this](boost::system::error_code error, std::size_t) {
        std::lock_guard lock(m_mutex);
        if (error) {
            m_closed = CloseInfo { static_cast<std::uint16_t>(m_socket.reason().code), std::string(m_socket.reason().reason.c_str()) };
            m_changed.notify_all();
            return;
        }
        auto frame = nlohmann::json::parse(boost::beast::buffers_to_string(m_buffer.data()), nullptr, false);
        // The read appends to the buffer, so without this the next message would be parsed
        // together with this one.
        m_buffer.consume(m_buffer.size());
        m_frames.push_back(std::move(frame));
        m_changed.notify_all();
        // async_read does not run its handler inside this call, so the mutex held here is free
        // again before the handler takes it.
        read_next();
    });
}

void WsClient::send(nlohmann::json const& frame)
{
    send_text(frame.dump());
}

void WsClient::send_text(std::string text)
{
    boost::asio::post(m_io, [this, text = std::move(text)]() mutable {
        m_outgoing.push_back(std::move(text));
        // A text stays at the front until its write completes, so a size of 1 means no write is
        // running. With 2 or more, the completion handler goes on to the next; the stream permits
        // one write at a time.
        if (m_outgoing.size() == 1)
            write_next();
    });
}

void WsClient::write_next()
{
    m_socket.text(true);
    m_socket.async_write(boost::asio::buffer(m_outgoing.front()), [this](boost::system::error_code error, std::size_t) {
        m_outgoing.pop_front();
        if (!error && !m_outgoing.empty())
            write_next();
    });
}

std::optional<nlohmann::json> WsClient::next(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // Frames that came before the close are still handed out after it; once they are used up, the
    // answer is nothing, without waiting.
    m_changed.wait_for(lock, timeout, [&] { return !m_frames.empty() || m_closed; });
    if (m_frames.empty())
        return std::nullopt;
    auto frame = std::move(m_frames.front());
    m_frames.pop_front();
    return frame;
}

std::optional<nlohmann::json> WsClient::next_of_type(std::string const& type, std::chrono::milliseconds timeout)
{
    // The time-out covers the whole search: of 500 ms, 200 ms spent on skipped frames leave 300 ms
    // for the next wait. Skipped frames are lost to later calls.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        auto frame = next(left);
        if (!frame)
            return std::nullopt;
        if ((*frame)["type"] == type)
            return frame;
    }
}

// Leaves the close record in place, so repeated calls answer at once, and queued frames stay
// readable.
std::optional<CloseInfo> WsClient::wait_closed(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, timeout, [&] { return m_closed.has_value(); });
    return m_closed;
}

nlohmann::json WsClient::authenticate(std::string const& token)
{
    send({ { "type", "auth" }, { "token", token } });
    // Takes the very next frame, so another frame arriving before "ready" makes this throw.
    auto ready = next();
    if (!ready || (*ready)["type"] != "ready")
        throw std::runtime_error("no ready frame after auth");
    return *ready;
}

HeldConnection::HeldConnection(std::uint16_t port, std::string const& source)
    : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    auto address_of = [](std::string const& host, std::uint16_t port) {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        inet_pton(AF_INET, host.c_str(), &address.sin_addr);
        return address;
    };
    auto local = address_of(source, 0);
    auto remote = address_of("127.0.0.1", port);
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
        || connect(m_fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0)
        throw std::runtime_error(std::string("cannot connect: ") + std::strerror(errno));
}

HeldConnection::~HeldConnection()
{
    close(m_fd);
}

void HeldConnection::send(std::string const& text)
{
    // A failure shows in what the read finds: the service may have closed already.
    (void)::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL);
}

std::optional<std::string> HeldConnection::read_until_closed(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string received;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd wanted { m_fd, POLLIN, 0 };
        // A negative time-out would make poll wait forever, hence the clamp; at 0 it still picks
        // up bytes that have already arrived. When time runs out, the bytes received so far are
        // dropped.
        if (poll(&wanted, 1, static_cast<int>(std::max<std::int64_t>(0, left.count()))) <= 0)
            return std::nullopt;
        char chunk[4096];
        auto count = recv(m_fd, chunk, sizeof chunk, 0);
        // A reset closes too: the service closed with our request unread.
        if (count <= 0)
            return received;
        received.append(chunk, static_cast<std::size_t>(count));
    }
}

nlohmann::json register_user(HttpClient const& client, std::string const& email, std::string const& username, std::string const& password)
{
    auto reply = client.request("POST", "/api/auth/register", nlohmann::json { { "email", email }, { "password", password }, { "username", username } });
    if (reply.status != 200)
        throw std::runtime_error("registration failed: " + reply.body.dump());
    return reply.body;
}

}
