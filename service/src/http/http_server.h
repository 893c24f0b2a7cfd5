#pragma once

#include "awaitable.h"
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <cstdint>
#include <string>

namespace vantrel::service {

struct ApiContext;
struct CollabContext;

// Accepts connections; answers the JSON API and hands /ws upgrades to the collaboration side.
class HttpServer {
public:
    HttpServer(boost::asio::io_context& io, ApiContext& api, CollabContext& collab, std::string prefix, std::size_t max_body_bytes,
        bool log_requests);

    // Binds and starts accepting; answers the bound port (useful with port 0).
    std::uint16_t listen(std::string const& host, std::uint16_t port);
    void stop();

private:
    boost::asio::awaitable<void> accept_loop();
    boost::asio::awaitable<void> serve(boost::asio::ip::tcp::socket socket);
    boost::asio::awaitable<void> serve_requests(boost::beast::tcp_stream stream);
    std::string route_of(std::string_view target) const;

    boost::asio::io_context& m_io;
    ApiContext& m_api;
    CollabContext& m_collab;
    std::string m_prefix;
    std::size_t m_max_body_bytes;
    bool m_log_requests;
    boost::asio::ip::tcp::acceptor m_acceptor;
};

}
