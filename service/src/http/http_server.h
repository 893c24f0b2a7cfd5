/*
 * Declares the server that owns the listening socket and the table of open connections. Control
 * runs from listen() to accept_loop(), then for each socket through admit() and serve() to
 * serve_requests(). The io_context and both contexts are held by reference and must outlive the
 * server.
 */
#pragma once

#include "http/connection_table.h"
#include "options.h"

#include "awaitable.h"
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace vantrel::service {

struct ApiContext;
struct CollabContext;

// Accepts connections; answers the JSON API and hands /ws upgrades to the collaboration side.
class HttpServer {
public:
    HttpServer(boost::asio::io_context& io, ApiContext& api, CollabContext& collab, std::string prefix, ServiceLimits const& limits,
        bool log_requests);

    // Binds and starts accepting; answers the bound port (useful with port 0).
    std::uint16_t listen(std::string const& host, std::uint16_t port);
    // Closes the listening socket only; the owner ends open connections by stopping the
    // io_context.
    void stop();

private:
    struct WaitingStream;

    boost::asio::awaitable<void> accept_loop();
    boost::asio::awaitable<void> pause_accepting(std::chrono::milliseconds& pause);
    // Places the socket under the connection limits and starts serving it, or closes it.
    void admit(boost::asio::ip::tcp::socket socket);
    boost::asio::awaitable<void> serve(boost::asio::ip::tcp::socket socket, ConnectionTable::Lease lease, std::shared_ptr<WaitingStream> waiting,
        std::string address);
    boost::asio::awaitable<void> serve_requests(boost::beast::tcp_stream stream, ConnectionTable::Lease& lease, WaitingStream& waiting,
        std::string const& address);
    std::string route_of(std::string_view target) const;

    boost::asio::io_context& m_io;
    ApiContext& m_api;
    CollabContext& m_collab;
    // An empty prefix leaves paths unchanged.
    std::string m_prefix;
    std::size_t m_max_body_bytes;
    bool m_log_requests;
    std::shared_ptr<ConnectionTable> m_connections;
    boost::asio::ip::tcp::acceptor m_acceptor;
};

}
