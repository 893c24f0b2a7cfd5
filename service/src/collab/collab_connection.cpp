/*
 * Runs one WebSocket from upgrade to close as coroutines on the socket's executor. serve()
 * accepts, authenticates the first frame, then relays parsed objects to the hub until reading
 * fails, and at last leaves the hub. Outgoing text passes through send() to enqueue() and one
 * write_queue() coroutine. begin_close() takes effect once, guarded by m_closing, and waits for a
 * write in progress. The queue, its byte count and the flags have no lock, so code on other
 * threads must use send() or close().
 */
#include "collab/collab_connection.h"

#include "base/json_parse.h"
#include "blocking.h"
#include "clock.h"
#include "collab/hub.h"
#include "crypto.h"
#include "storage/account_store.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <nlohmann/json.hpp>

namespace vantrel::service {

namespace websocket = boost::beast::websocket;
using boost::asio::awaitable;
using boost::asio::use_awaitable;

namespace {

constexpr std::uint16_t auth_failed_code = 4000;
constexpr std::uint16_t revoked_code = 4001;
constexpr std::uint16_t too_many_connections_code = 4008;
constexpr std::size_t read_step = 64 * 1024;

std::string error_frame(std::string_view context, std::string_view message)
{
    return nlohmann::json { { "type", "error" }, { "context", context }, { "message", message } }.dump();
}

}

CollabConnection::CollabConnection(Socket socket, CollabContext& context)
    : m_socket(std::move(socket))
    , m_context(context)
    , m_id(random_hex(8))
{
}

// The shared pointer lives in the coroutine frame and keeps the connection alive for as long as
// serve() runs.
awaitable<void> CollabConnection::serve(std::shared_ptr<CollabConnection> self, UpgradeRequest request)
{
    auto& socket = self->m_socket;
    socket.set_option(websocket::stream_base::timeout::suggested(boost::beast::role_type::server));
    // One frame per message in one write: cut into Beast's default 4 KB fragments, a transfer
    // piece of 300 KB took some 75 writes here and as many frames for the client to join.
    socket.auto_fragment(false);
    // Oversized frames are read in steps and dropped (read_frame); only a frame past this
    // bound ends the connection.
    socket.read_message_max(64 * 1024 * 1024);
    boost::system::error_code error;
    co_await socket.async_accept(request, boost::asio::redirect_error(use_awaitable, error));
    if (error)
        co_return;
    if (!co_await self->authenticate())
        co_return;
    co_await self->relay_frames();
    // Reached only after admission, since authenticate() returns true only then. Without it the
    // hub would keep its shared pointer to this connection and go on counting it against the
    // account's limit.
    self->m_context.hub.remove(self->m_id);
}

// Reads one whole message, joining its fragments; text is set only with FrameOutcome::Text.
awaitable<CollabConnection::FrameOutcome> CollabConnection::read_frame(std::string& text)
{
    boost::beast::flat_buffer buffer;
    bool too_large = false;
    boost::system::error_code error;
    do {
        co_await m_socket.async_read_some(buffer, read_step, boost::asio::redirect_error(use_awaitable, error));
        if (error)
            co_return FrameOutcome::Closed;
        // Once over the limit, too_large stays set and later pieces are thrown away on arrival, so
        // memory stays near the limit plus one read step. Reading still goes on to the message's
        // end, so that the next call starts on a fresh message.
        if (too_large || buffer.size() > m_context.limits.max_frame_bytes) {
            too_large = true;
            buffer.consume(buffer.size());
        }
    } while (!m_socket.is_message_done());
    if (too_large) {
        enqueue(std::make_shared<std::string const>(error_frame("frame_too_large", "A message over 512 KB was dropped")));
        co_return FrameOutcome::Dropped;
    }
    if (!m_socket.got_text())
        co_return FrameOutcome::Dropped;
    text = boost::beast::buffers_to_string(buffer.data());
    co_return FrameOutcome::Text;
}

awaitable<bool> CollabConnection::authenticate()
{
    // The first frame must come soon; 4000, not 4001, because a client reads 4001 as a revoked
    // token and signs out.
    auto self = shared_from_this();
    auto deadline = std::make_shared<boost::asio::steady_timer>(m_socket.get_executor(), m_context.limits.auth_timeout);
    // cancel() cannot stop a handler already queued as expired, so m_authenticated is checked too.
    // The captured self keeps the connection alive until the handler has run.
    deadline->async_wait([self](boost::system::error_code error) {
        if (!error && !self->m_authenticated)
            self->close(auth_failed_code, "auth_timeout");
    });

    std::string text;
    auto outcome = co_await read_frame(text);
    if (outcome == FrameOutcome::Closed || m_closing) {
        deadline->cancel();
        co_return false;
    }
    auto parsed = parse_bounded_json(text);
    // A failed parse becomes JSON null, which is_object() below rejects. That test must precede
    // value(), which throws on anything but an object.
    auto frame = parsed ? parsed.take() : nlohmann::json();
    bool is_auth = outcome == FrameOutcome::Text && frame.is_object() && frame.value("type", nlohmann::json()).is_string()
        && frame["type"] == "auth" && frame.contains("token") && frame["token"].is_string();
    if (!is_auth) {
        deadline->cancel();
        close(auth_failed_code, "auth_required");
        co_return false;
    }
    auto token_hash = sha256_hex(frame["token"].get<std::string>());
    auto now = m_context.clock.now_ms();
    // Capturing by reference works because this coroutine stays suspended, with its locals in
    // place, until the work has finished on the other pool.
    auto lookup = [&]() -> std::optional<User> {
        auto user_id = m_context.store.user_of_token(token_hash, now);
        return user_id ? m_context.store.find_user(*user_id) : std::nullopt;
    };
    auto user = co_await on_blocking_pool(m_context.blocking, std::move(lookup));
    deadline->cancel();
    // The deadline may have begun a close while the lookup ran; such a connection must not be
    // admitted.
    if (m_closing)
        co_return false;
    if (!user) {
        close(revoked_code, "token_revoked");
        co_return false;
    }
    m_authenticated = true;
    auto username = user->username ? *user->username : user->email;
    if (m_context.hub.admit(self, user->id, username, token_hash) == Admission::TooManyConnections) {
        close(too_many_connections_code, "too_many_connections");
        co_return false;
    }
    co_return true;
}

awaitable<void> CollabConnection::relay_frames()
{
    m_window_start = std::chrono::steady_clock::now();
    for (;;) {
        std::string text;
        auto outcome = co_await read_frame(text);
        if (outcome == FrameOutcome::Closed)
            co_return;
        // The rate check runs before parsing, so surplus frames cost no parse. Frames already
        // dropped by read_frame() do not count towards the rate.
        if (outcome == FrameOutcome::Dropped || !within_frame_rate())
            continue;
        // Parsed with the bound on nesting: the hub copies and writes what it routes, once per level.
        auto frame = parse_bounded_json(text);
        if (!frame) {
            enqueue(std::make_shared<std::string const>(error_frame("invalid_frame", "A message was dropped: " + frame.error())));
            continue;
        }
        if (frame.value().is_object())
            m_context.hub.receive(m_id, frame.take());
    }
}

// Counts in windows of a second or more. With a limit of 50, say, frames 1 to 50 pass and the 51st
// is refused; the count restarts with the first frame that arrives at least a second after the
// window began.
bool CollabConnection::within_frame_rate()
{
    auto now = std::chrono::steady_clock::now();
    if (now - m_window_start >= std::chrono::seconds(1)) {
        m_window_start = now;
        m_frames_in_window = 0;
        m_told_about_drops = false;
    }
    if (m_frames_in_window < m_context.limits.frames_per_second) {
        ++m_frames_in_window;
        return true;
    }
    // Once per second with drops, so the sender learns that something did not go through.
    if (!m_told_about_drops) {
        m_told_about_drops = true;
        enqueue(std::make_shared<std::string const>(error_frame("rate_limit", "Too many messages per second: some were dropped")));
    }
    return false;
}

void CollabConnection::send(std::shared_ptr<std::string const> text)
{
    // post() never runs the handler inline, so the hub can call this while it holds its mutex.
    boost::asio::post(m_socket.get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable { self->enqueue(std::move(text)); });
}

void CollabConnection::close(std::uint16_t code, std::string reason)
{
    boost::asio::post(m_socket.get_executor(), [self = shared_from_this(), code, reason = std::move(reason)]() mutable {
        self->begin_close(code, std::move(reason));
    });
}

void CollabConnection::enqueue(std::shared_ptr<std::string const> text)
{
    if (m_closing)
        return;
    // The frame being written stays in the queue and is still counted, so the limit covers
    // everything not yet sent. A frame that goes past it is not queued, and begin_close() resets
    // the count.
    m_queued_bytes += text->size();
    if (m_queued_bytes > m_context.limits.max_queued_bytes) {
        begin_close(static_cast<std::uint16_t>(websocket::close_code::policy_error), "too_slow");
        return;
    }
    m_queue.push_back(std::move(text));
    if (!m_writing) {
        // Set before the spawn, so that another enqueue() before the coroutine starts cannot spawn
        // a second writer; Beast allows one write at a time.
        m_writing = true;
        boost::asio::co_spawn(m_socket.get_executor(), write_queue(shared_from_this()), boost::asio::detached);
    }
}

void CollabConnection::begin_close(std::uint16_t code, std::string reason)
{
    if (m_closing)
        return;
    m_closing = true;
    m_queue.clear();
    m_queued_bytes = 0;
    // One write at a time: a close waits for the frame being written.
    if (m_writing)
        m_close_after_write.emplace(code, std::move(reason));
    else
        boost::asio::co_spawn(m_socket.get_executor(), close_socket(shared_from_this(), code, std::move(reason)), boost::asio::detached);
}

awaitable<void> CollabConnection::write_queue(std::shared_ptr<CollabConnection> self)
{
    boost::system::error_code error;
    while (!self->m_queue.empty() && !error) {
        // This copy of the pointer keeps the buffer alive during the write, even if begin_close()
        // clears the queue meanwhile.
        auto text = self->m_queue.front();
        self->m_socket.text(true);
        co_await self->m_socket.async_write(boost::asio::buffer(*text), boost::asio::redirect_error(use_awaitable, error));
        // After such a clear the count is already zero, and subtracting would wrap the unsigned
        // value, so the frame must still be in front.
        if (!self->m_queue.empty() && self->m_queue.front() == text) {
            self->m_queue.pop_front();
            self->m_queued_bytes -= text->size();
        }
    }
    self->m_writing = false;
    if (error) {
        self->m_queue.clear();
        self->m_queued_bytes = 0;
    }
    if (auto pending = std::exchange(self->m_close_after_write, std::nullopt))
        co_await close_socket(self, pending->first, std::move(pending->second));
}

awaitable<void> CollabConnection::close_socket(std::shared_ptr<CollabConnection> self, std::uint16_t code, std::string reason)
{
    boost::system::error_code error;
    co_await self->m_socket.async_close(websocket::close_reason(static_cast<websocket::close_code>(code), reason), boost::asio::redirect_error(use_awaitable, error));
}

}
