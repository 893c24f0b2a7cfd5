#include "net/test_http_server.h"

#include <asio/post.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <poll.h>

namespace vantrel::testing {

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

}

std::optional<std::string> ReceivedRequest::header(std::string_view name) const
{
    for (auto const& [key, value] : headers) {
        if (equals_ignoring_case(key, name))
            return value;
    }
    return std::nullopt;
}

ServerConnection::ServerConnection(asio::ip::tcp::socket socket)
    : m_socket(std::move(socket))
{
}

bool ServerConnection::fill()
{
    char data[16 * 1024];
    asio::error_code error;
    auto const count = m_socket.read_some(asio::buffer(data), error);
    if (error)
        return false;
    m_buffer.append(data, count);
    return true;
}

std::optional<ReceivedRequest> ServerConnection::read_request()
{
    std::size_t end;
    while ((end = m_buffer.find("\r\n\r\n")) == std::string::npos) {
        if (!fill())
            return std::nullopt;
    }
    std::string_view head(m_buffer.data(), end);
    ReceivedRequest request;
    auto const line_end = head.find("\r\n");
    std::string_view request_line = head.substr(0, line_end);
    auto const first_space = request_line.find(' ');
    auto const second_space = request_line.find(' ', first_space + 1);
    request.method = std::string(request_line.substr(0, first_space));
    request.target = std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
    std::size_t position = line_end == std::string_view::npos ? head.size() : line_end + 2;
    while (position < head.size()) {
        auto next = head.find("\r\n", position);
        if (next == std::string_view::npos)
            next = head.size();
        auto const line = head.substr(position, next - position);
        auto const colon = line.find(':');
        if (colon != std::string_view::npos)
            request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
        position = next + 2;
    }
    m_buffer.erase(0, end + 4);
    std::size_t const length = std::stoul(request.header("Content-Length").value_or("0"));
    while (m_buffer.size() < length) {
        if (!fill())
            return std::nullopt;
    }
    request.body = m_buffer.substr(0, length);
    m_buffer.erase(0, length);
    return request;
}

bool ServerConnection::write(std::string_view data)
{
    asio::error_code error;
    asio::write(m_socket, asio::buffer(data.data(), data.size()), error);
    return !error;
}

bool ServerConnection::wait_closed(std::chrono::milliseconds timeout)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd descriptor { m_socket.native_handle(), POLLIN, 0 };
        if (::poll(&descriptor, 1, static_cast<int>(left.count())) <= 0)
            return false;
        // Whatever the client still sends is read and dropped; the end of the stream is the answer.
        if (!fill())
            return true;
    }
}

TestHttpServer::TestHttpServer(Handler handler)
    : m_handler(std::move(handler))
    , m_acceptor(m_io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0))
{
    m_port = m_acceptor.local_endpoint().port();
    accept_next();
    m_thread = std::thread([this] { m_io.run(); });
}

TestHttpServer::~TestHttpServer()
{
    asio::post(m_io, [this] { m_acceptor.close(); });
    m_thread.join();
    std::lock_guard lock(m_mutex);
    for (auto& connection : m_connections)
        connection.join();
}

std::string TestHttpServer::url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void TestHttpServer::accept_next()
{
    m_acceptor.async_accept([this](asio::error_code error, asio::ip::tcp::socket socket) {
        if (error)
            return;
        std::lock_guard lock(m_mutex);
        m_connections.emplace_back([this, socket = std::move(socket)]() mutable {
            ServerConnection connection(std::move(socket));
            m_handler(connection);
        });
        accept_next();
    });
}

std::string response_head(std::string_view status_line, std::vector<std::pair<std::string, std::string>> const& headers)
{
    // Each connection serves one request, so that its handler ends when the response does.
    std::string head = "HTTP/1.1 " + std::string(status_line) + "\r\nConnection: close\r\n";
    for (auto const& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    return head + "\r\n";
}

std::string chunk(std::string_view data)
{
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + std::string(data) + "\r\n";
}

}
