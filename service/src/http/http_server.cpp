/*
 * Accepts TCP connections, reads HTTP requests from each one in turn, and either answers them
 * through the JSON API or turns the connection into a WebSocket for the collaboration side.
 * listen() spawns one accept loop; each admitted socket gets its own strand, a lease from the
 * shared connection table and a detached coroutine that loops over its requests. The table can ask
 * for an idle connection to be closed, and a WaitingStream shared by its callback and the
 * coroutine carries that request. The lease lives in the coroutine's frame, so a WebSocket holds
 * its place in the table until it ends.
 */
#include "http/http_server.h"

#include "base/json_parse.h"
#include "collab/collab_connection.h"
#include "http/api.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <iostream>

namespace vantrel::service {

namespace http = boost::beast::http;
using boost::asio::awaitable;
using boost::asio::use_awaitable;
using tcp = boost::asio::ip::tcp;

namespace {

// Counted from the moment a connection starts waiting for a request, not from its last byte.
constexpr std::chrono::seconds idle_timeout { 60 };
constexpr std::chrono::milliseconds first_accept_pause { 10 };
constexpr std::chrono::milliseconds longest_accept_pause { 1000 };

// Tells a shortage of descriptors or memory on this side from a failure of one peer. The accept
// loop backs off for the first and carries on at once after the second.
bool out_of_descriptors(boost::system::error_code const& error)
{
    using boost::system::errc::errc_t;
    return error == errc_t::too_many_files_open || error == errc_t::too_many_files_open_in_system || error == errc_t::no_buffer_space
        || error == errc_t::not_enough_memory;
}

// The peer's address as its limits count it: an IPv4 client of an IPv6 socket by its IPv4 form.
std::string address_of(tcp::socket const& socket)
{
    // The lookup fails when the peer has already gone; the empty answer makes admit() drop the
    // socket.
    boost::system::error_code error;
    auto endpoint = socket.remote_endpoint(error);
    if (error)
        return {};
    auto address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

// The body as the handlers read it: an object that names each field once and nests no deeper
// than the app's own messages. Anything else is refused.
std::optional<ApiReply> read_body(std::string const& text, nlohmann::json& body)
{
    // Keeps the first repeated key only, since one name is enough for the reply. It is looked at
    // after the parse, so text that is not a JSON object is reported as invalid_json even if a key
    // was repeated in it.
    std::optional<std::string> duplicate;
    auto note = [&](DuplicateKey const& found) {
        if (!duplicate)
            duplicate = found.key;
    };
    auto parsed = parse_bounded_json(text, note);
    if (!parsed || !parsed.value().is_object())
        return refusal(400, "invalid_json", "The request body is not a JSON object");
    if (duplicate)
        return refusal(400, "invalid_request", "Duplicate field: " + *duplicate);
    // The caller's body is written only here; a refusal leaves it as it was.
    body = parsed.take();
    return std::nullopt;
}

// Leaves the request's body at its default; serve_requests() fills it through read_body(). A
// header the client did not send becomes an empty string.
ApiRequest api_request_of(http::request<http::string_body> const& message, std::string path, std::string address)
{
    ApiRequest request;
    request.method = std::string(message.method_string());
    request.path = std::move(path);
    request.client_address = std::move(address);
    request.authorization = std::string(message[http::field::authorization]);
    request.if_none_match = std::string(message[http::field::if_none_match]);
    return request;
}

http::response<http::string_body> http_response_of(ApiReply const& reply, unsigned version, bool keep_alive)
{
    http::response<http::string_body> response { static_cast<http::status>(reply.status), version };
    response.set(http::field::server, "vantrel-account-service");
    // set() replaces a field of the same name, so a reply cannot send one header twice, and the
    // JSON content type below wins over one given here.
    for (auto const& [name, value] : reply.headers)
        response.set(name, value);
    if (!reply.body.is_null()) {
        response.set(http::field::content_type, "application/json");
        response.body() = reply.body.dump();
    }
    response.keep_alive(keep_alive);
    // Derives the length header from the body, so it has to follow the last change to the body.
    response.prepare_payload();
    return response;
}

}

// While a connection waits for its next request, the table may close it to make room. That runs
// on the connection's strand: it closes the stream while it waits, or marks it to end before its
// next wait.
struct HttpServer::WaitingStream {
    // Set only while a header read is pending. It points into the coroutine's frame, so it must be
    // null again before the stream is moved or destroyed.
    boost::beast::tcp_stream* stream { nullptr };
    // Never reset: once set, the connection ends before its next wait, even if a request was being
    // answered when the table asked.
    bool closing { false };
};

HttpServer::HttpServer(boost::asio::io_context& io, ApiContext& api, CollabContext& collab, std::string prefix, ServiceLimits const& limits,
    bool log_requests)
    : m_io(io)
    , m_api(api)
    , m_collab(collab)
    , m_prefix(std::move(prefix))
    , m_max_body_bytes(limits.max_body_bytes)
    , m_log_requests(log_requests)
    , m_connections(std::make_shared<ConnectionTable>(limits.connections_per_address, connections_within_descriptor_limit(limits.reserved_descriptors)))
    , m_acceptor(io)
{
}

// Throws when the host is not a numeric address or the port cannot be bound. The accept loop is
// only queued here and makes progress once threads run the io_context.
std::uint16_t HttpServer::listen(std::string const& host, std::uint16_t port)
{
    tcp::endpoint endpoint { boost::asio::ip::make_address(host), port };
    m_acceptor.open(endpoint.protocol());
    // Must come before bind() to have an effect; it lets a restarted service take a port whose old
    // connections still linger.
    m_acceptor.set_option(tcp::acceptor::reuse_address(true));
    m_acceptor.bind(endpoint);
    m_acceptor.listen(boost::asio::socket_base::max_listen_connections);
    boost::asio::co_spawn(m_io, accept_loop(), boost::asio::detached);
    // Asked of the socket rather than copied from the argument, because with port 0 the system
    // picks the number.
    return m_acceptor.local_endpoint().port();
}

// Ends the accept loop through its pending accept, which completes with an error. Connections
// already admitted are not touched.
void HttpServer::stop()
{
    boost::system::error_code ignored;
    m_acceptor.close(ignored);
}

awaitable<void> HttpServer::accept_loop()
{
    auto pause = first_accept_pause;
    boost::asio::steady_timer pause_timer(m_io);
    for (;;) {
        boost::system::error_code error;
        // The new socket is bound to a strand of its own, so its coroutine and any close posted to
        // it never run at the same time, and WaitingStream needs no lock.
        auto socket = co_await m_acceptor.async_accept(boost::asio::make_strand(m_io), boost::asio::redirect_error(use_awaitable, error));
        if (error == boost::asio::error::operation_aborted || !m_acceptor.is_open())
            co_return;
        if (out_of_descriptors(error)) {
            // The waiting connection stays queued, so trying again at once would spin: make room
            // where a connection is idle, and wait a little longer each time.
            m_connections->close_longest_idle();
            pause_timer.expires_after(pause);
            co_await pause_timer.async_wait(boost::asio::redirect_error(use_awaitable, error));
            // Successive failures wait 10, 20, 40, 80, 160, 320, 640 and then 1000 ms, where it
            // stays until an accept ends in some other way.
            pause = std::min(pause * 2, longest_accept_pause);
            continue;
        }
        pause = first_accept_pause;
        // Any other failure is the peer's, who left before being taken.
        if (!error)
            admit(std::move(socket));
    }
}

// Takes the socket by value, so each early return closes it.
void HttpServer::admit(tcp::socket socket)
{
    auto address = address_of(socket);
    if (address.empty())
        return;
    auto waiting = std::make_shared<WaitingStream>();
    auto executor = socket.get_executor();
    // Posting moves the work to the connection's strand, whichever thread the table calls from.
    // The callback shares ownership of the WaitingStream, so a call that arrives after the
    // connection has ended still finds valid memory and a null stream.
    auto close_idle = [executor, waiting] {
        boost::asio::post(executor, [waiting] {
            waiting->closing = true;
            if (waiting->stream)
                waiting->stream->close();
        });
    };
    auto lease = m_connections->admit(address, std::move(close_idle));
    // Refused: the socket closes as it goes.
    if (!lease)
        return;
    boost::system::error_code ignored;
    // Sends short replies at once instead of holding them back to be merged. A failure costs only
    // speed, so it is ignored.
    socket.set_option(tcp::no_delay(true), ignored);
    boost::asio::co_spawn(executor, serve(std::move(socket), std::move(*lease), std::move(waiting), std::move(address)), boost::asio::detached);
}

std::string HttpServer::route_of(std::string_view target) const
{
    // The query is not part of the route, and never logged: old clients put tokens there.
    auto path = target.substr(0, target.find('?'));
    // The character after the prefix must end the path or be a slash. With the prefix
    // /account-api, /account-api/ws becomes /ws, while /account-apis stays whole. A path equal to
    // the prefix becomes empty.
    if (!m_prefix.empty() && path.starts_with(m_prefix) && (path.size() == m_prefix.size() || path[m_prefix.size()] == '/'))
        path.remove_prefix(m_prefix.size());
    return std::string(path);
}

// Owns the lease, the waiting state and the address that serve_requests() borrows by reference, so
// they outlast it. It is spawned detached, so an exception that left it would go unreported; the
// catch logs it and ends this connection alone.
awaitable<void> HttpServer::serve(tcp::socket socket, ConnectionTable::Lease lease, std::shared_ptr<WaitingStream> waiting, std::string address)
{
    try {
        boost::beast::tcp_stream stream(std::move(socket));
        co_await serve_requests(std::move(stream), lease, *waiting, address);
    } catch (std::exception const& failure) {
        std::cerr << "error: connection: " << failure.what() << "\n";
    }
}

awaitable<void> HttpServer::serve_requests(boost::beast::tcp_stream stream, ConnectionTable::Lease& lease, WaitingStream& waiting,
    std::string const& address)
{
    // Declared outside the loop because a read may take in the start of the next request; those
    // bytes must be there for the next round.
    boost::beast::flat_buffer buffer;
    for (;;) {
        // A parser handles one message, so each request needs a new one.
        http::request_parser<http::string_body> parser;
        parser.body_limit(m_max_body_bytes);
        // Set once per round, so the same 60 seconds cover the wait, the body and the writing of
        // the reply.
        stream.expires_after(idle_timeout);
        boost::system::error_code error;
        // Catches a close that was asked for while the last request was being answered, when there
        // was no stream to close.
        if (waiting.closing)
            break;
        waiting.stream = &stream;
        lease.set_idle(true);
        // Only the header read counts as idle: once a header has arrived, the table must not pick
        // this connection to make room. A close during the wait ends this read with an error, and
        // the loop stops below.
        co_await http::async_read_header(stream, buffer, parser, boost::asio::redirect_error(use_awaitable, error));
        waiting.stream = nullptr;
        lease.set_idle(false);
        if (!error)
            co_await http::async_read(stream, buffer, parser, boost::asio::redirect_error(use_awaitable, error));
        // Either read can report this: a declared length over the limit fails with the header, a
        // chunked body only once it has grown too large. The rest of the body is still unread, so
        // the connection cannot be reused and the reply says so.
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
            // The deadline of this round would otherwise still apply to the WebSocket and cut it
            // off.
            stream.expires_never();
            auto connection = std::make_shared<CollabConnection>(CollabConnection::Socket(std::move(stream)), m_collab);
            // Awaited, not spawned, so that the lease is held until the collaboration side is
            // done. The stream has been moved away, hence the return past the shutdown below.
            co_await CollabConnection::serve(connection, std::move(message));
            co_return;
        }

        auto started = std::chrono::steady_clock::now();
        auto request = api_request_of(message, route, address);
        // A GET carries nothing; other requests may send an empty body, read as {}.
        std::optional<ApiReply> refused;
        if (message.method() != http::verb::get && !message.body().empty())
            refused = read_body(message.body(), request.body);
        ApiReply reply;
        if (refused) {
            reply = std::move(*refused);
        } else {
            try {
                reply = co_await handle_api(m_api, request);
            } catch (std::exception const& failure) {
                // The cause goes to the log only; the client gets a general message and may keep
                // using the connection.
                std::cerr << "error: " << request.method << " " << route << ": " << failure.what() << "\n";
                reply = refusal(500, "internal", "Internal server error");
            }
        }
        if (m_log_requests) {
            auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
            // Microseconds divided by 1000.0 keep the fraction: 1534 is logged as 1.534 ms.
            std::cerr << request.method << " " << route << " " << reply.status << " " << took / 1000.0 << " ms\n";
        }
        auto response = http_response_of(reply, message.version(), message.keep_alive());
        co_await http::async_write(stream, response, boost::asio::redirect_error(use_awaitable, error));
        if (error || !response.keep_alive())
            break;
    }
    boost::system::error_code ignored;
    // Tells the peer that no more data follows. On a stream that is already closed this fails,
    // which does not matter here.
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

}
