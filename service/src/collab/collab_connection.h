#pragma once

#include "options.h"

#include "awaitable.h"
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace vantrel::service {

class AccountStore;
class Clock;
class Hub;

struct CollabContext {
    Hub& hub;
    AccountStore& store;
    Clock& clock;
    boost::asio::thread_pool& blocking;
    ServiceLimits limits;
};

// One collaboration socket: the "auth" handshake, then every text frame into the hub, and the
// frames the hub routes here written out in order. Everything runs on the socket's strand.
class CollabConnection : public std::enable_shared_from_this<CollabConnection> {
public:
    using Socket = boost::beast::websocket::stream<boost::beast::tcp_stream>;
    using UpgradeRequest = boost::beast::http::request<boost::beast::http::string_body>;

    CollabConnection(Socket socket, CollabContext& context);

    // Accepts the upgrade and serves the socket until it closes.
    static boost::asio::awaitable<void> serve(std::shared_ptr<CollabConnection> self, UpgradeRequest request);

    std::string const& id() const { return m_id; }
    // Both may be called from any thread.
    void send(std::shared_ptr<std::string const> text);
    void close(std::uint16_t code, std::string reason);

private:
    enum class FrameOutcome {
        Text,
        Dropped,
        Closed,
    };

    boost::asio::awaitable<FrameOutcome> read_frame(std::string& text);
    boost::asio::awaitable<bool> authenticate();
    boost::asio::awaitable<void> relay_frames();
    bool within_frame_rate();
    void enqueue(std::shared_ptr<std::string const> text);
    void begin_close(std::uint16_t code, std::string reason);
    static boost::asio::awaitable<void> write_queue(std::shared_ptr<CollabConnection> self);
    static boost::asio::awaitable<void> close_socket(std::shared_ptr<CollabConnection> self, std::uint16_t code, std::string reason);

    Socket m_socket;
    CollabContext& m_context;
    std::string m_id;
    bool m_authenticated { false };
    bool m_writing { false };
    bool m_closing { false };
    std::optional<std::pair<std::uint16_t, std::string>> m_close_after_write;
    std::deque<std::shared_ptr<std::string const>> m_queue;
    std::size_t m_queued_bytes { 0 };
    std::chrono::steady_clock::time_point m_window_start;
    std::size_t m_frames_in_window { 0 };
    bool m_told_about_drops { false };
};

}
