#include "http/http_server.h"

#include "collab/collab_connection.h"
#include "http/api.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <iostream>

namespace vantrel::service {

namespace http = boost::beast::http;
using boost::asio::awaitable;
using boost::asio::use_awaitable;
using tcp = boost::asio::ip::tcp;

namespace {

constexpr std::chrono::seconds idle_timeout { 60 };

ApiRequest api_request_of(http::request<http::string_body> const& message, std::string path, bool& body_is_json)
{
    ApiRequest request;
    request.method = std::string(message.method_string());
    request.path = std::move(path);
    request.authorization = std::string(message[http::field::authorization]);
    request.if_none_match = std::string(message[http::field::if_none_match]);
    body_is_json = true;
    // A GET carries nothing; other requests may send an empty body, read as {}.
    if (message.method() != http::verb::get && !message.body().empty()) {
        auto body = nlohmann::json::parse(message.body(), nullptr, false);
        if (body.is_object())
            request.body = std::move(body);
        else
            body_is_json = false;
    }
    return request;
}

http::response<http::string_body> http_response_of(ApiReply const& reply, unsigned version, bool keep_alive)
{
    http::response<http::string_body> response { static_cast<http::status>(reply.status), version };
    response.set(http::field::server, "vantrel-account-service");
    for (auto const& [name, value] : reply.headers)
        response.set(name, value);
    if (!reply.body.is_null()) {
        response.set(http::field::content_type, "application/json");
        response.body() = reply.body.dump();
    }
    response.keep_alive(keep_alive);
    response.prepare_payload();
    return response;
}

}

HttpServer::HttpServer(boost::asio::io_context& io, ApiContext& api, CollabContext& collab, std::string prefix, std::size_t max_body_bytes,
    bool log_requests)
    : m_io(io)
    , m_api(api)
    , m_collab(collab)
    , m_prefix(std::move(prefix))
    , m_max_body_bytes(max_body_bytes)
    , m_log_requests(log_requests)
    , m_acceptor(io)
{
}

std::uint16_t HttpServer::listen(std::string const& host, std::uint16_t port)
{
    tcp::endpoint endpoint { boost::asio::ip::make_address(host), port };
    m_acceptor.open(endpoint.protocol());
    m_acceptor.set_option(tcp::acceptor::reuse_address(true));
    m_acceptor.bind(endpoint);
    m_acceptor.listen(boost::asio::socket_base::max_listen_connections);
    boost::asio::co_spawn(m_io, accept_loop(), boost::asio::detached);
    return m_acceptor.local_endpoint().port();
}

void HttpServer::stop()
{
    boost::system::error_code ignored;
    m_acceptor.close(ignored);
}

awaitable<void> HttpServer::accept_loop()
{
    for (;;) {
        boost::system::error_code error;
        auto socket = co_await m_acceptor.async_accept(boost::asio::make_strand(m_io), boost::asio::redirect_error(use_awaitable, error));
        if (error == boost::asio::error::operation_aborted || !m_acceptor.is_open())
            co_return;
        if (error)
            continue;
        socket.set_option(tcp::no_delay(true), error);
        auto executor = socket.get_executor();
        boost::asio::co_spawn(executor, serve(std::move(socket)), boost::asio::detached);
    }
}

std::string HttpServer::route_of(std::string_view target) const
{
    // The query is not part of the route, and never logged: old clients put tokens there.
    auto path = target.substr(0, target.find('?'));
    if (!m_prefix.empty() && path.starts_with(m_prefix) && (path.size() == m_prefix.size() || path[m_prefix.size()] == '/'))
        path.remove_prefix(m_prefix.size());
    return std::string(path);
}

awaitable<void> HttpServer::serve(tcp::socket socket)
{
    try {
        boost::beast::tcp_stream stream(std::move(socket));
        co_await serve_requests(std::move(stream));
    } catch (std::exception const& failure) {
        std::cerr << "error: connection: " << failure.what() << "\n";
    }
}

awaitable<void> HttpServer::serve_requests(boost::beast::tcp_stream stream)
{
    boost::beast::flat_buffer buffer;
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.body_limit(m_max_body_bytes);
        stream.expires_after(idle_timeout);
        boost::system::error_code error;
        co_await http::async_read(stream, buffer, parser, boost::asio::redirect_error(use_awaitable, error));
        if (error == http::error::body_limit) {
            auto reply = refusal(413, "payload_too_large", "Request body too large");
            auto response = http_response_of(reply, parser.get().version(), false);
            co_await http::async_write(stream, response, boost::asio::redirect_error(use_awaitable, error));
            break;
        }
        if (error)
            break;
        auto message = parser.release();
        auto route = route_of(std::string_view(message.target().data(), message.target().size()));

        if (boost::beast::websocket::is_upgrade(message) && route == "/ws") {
            stream.expires_never();
            auto connection = std::make_shared<CollabConnection>(CollabConnection::Socket(std::move(stream)), m_collab);
            co_await CollabConnection::serve(connection, std::move(message));
            co_return;
        }

        auto started = std::chrono::steady_clock::now();
        bool body_is_json = true;
        auto request = api_request_of(message, route, body_is_json);
        ApiReply reply;
        if (!body_is_json) {
            reply = refusal(400, "invalid_json", "The request body is not a JSON object");
        } else {
            try {
                reply = co_await handle_api(m_api, request);
            } catch (std::exception const& failure) {
                std::cerr << "error: " << request.method << " " << route << ": " << failure.what() << "\n";
                reply = refusal(500, "internal", "Internal server error");
            }
        }
        if (m_log_requests) {
            auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
            std::cerr << request.method << " " << route << " " << reply.status << " " << took / 1000.0 << " ms\n";
        }
        auto response = http_response_of(reply, message.version(), message.keep_alive());
        co_await http::async_write(stream, response, boost::asio::redirect_error(use_awaitable, error));
        if (error || !response.keep_alive())
            break;
    }
    boost::system::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

}
