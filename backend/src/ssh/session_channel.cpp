#include "ssh/session_channel.h"

#include "ssh/connection.h"
#include "ssh/connection_loop.h"

#include <algorithm>

namespace vantrel::ssh {

namespace {

// The most the loop takes of a channel per event: one packet's worth of data, so that a
// consumer that keeps whole events overshoots a cap by one packet at most.
constexpr std::size_t event_size = 32768;
// The most the byte-stream view takes at once: a fast stream costs one hand-over between
// threads per MiB, in pieces the allocator keeps reusing instead of mapping afresh.
constexpr std::size_t stream_read_size = 1024 * 1024;

bool is_gone(ChannelSlot const& slot)
{
    return !slot.channel || slot.local_closed || slot.remote_closed;
}

Result<Unit> channel_gone()
{
    return fail("The channel is closed");
}

template<typename T>
ConnectionLoop::Abort<Result<T>> abort_with_reason()
{
    return [](ConnectionLoop&, std::string const& reason) -> Result<T> { return fail(reason); };
}

using RequestCall = std::function<int(ssh_channel)>;

// libssh keeps one request per channel pending until its reply came, and a call made
// meanwhile only polls for that reply. A request abandoned while pending (a time-out) is
// therefore seen through to its reply before the next one is sent.
class RequestCaller {
public:
    explicit RequestCaller(RequestCall call) : m_call(std::move(call)) { }

    int operator()(ChannelSlot& slot)
    {
        if (!m_sent && slot.request_pending) {
            if (m_call(slot.channel) == SSH_AGAIN)
                return SSH_AGAIN;
            slot.request_pending = false;
        }
        int rc = m_call(slot.channel);
        m_sent = true;
        slot.request_pending = rc == SSH_AGAIN;
        return rc;
    }

    bool sent() const { return m_sent; }

private:
    RequestCall m_call;
    bool m_sent { false };
};

// A request with a reply: libssh answers SSH_AGAIN until the server replied, and a failure
// reply is an error while the channel stays open.
asio::awaitable<Result<RequestReply>> send_request(ConnectionLoop& loop, std::shared_ptr<ChannelSlot> slot, RequestCall call)
{
    return loop.perform<Result<RequestReply>>(
        slot->send_lane(),
        [slot, caller = RequestCaller(std::move(call))](ConnectionLoop& loop) mutable -> std::optional<Result<RequestReply>> {
            // A command that ends at once has its reply, output and close read in one go: the
            // reply libssh recorded before the close still counts.
            if (!slot->channel || slot->local_closed || (slot->remote_closed && !caller.sent()))
                return fail("The channel is closed");
            int rc = caller(*slot);
            if (rc == SSH_AGAIN)
                return slot->remote_closed ? std::optional<Result<RequestReply>>(fail("The channel is closed")) : std::nullopt;
            if (rc == SSH_OK)
                return RequestReply::Accepted;
            if (loop.is_open() && ssh_channel_is_open(slot->channel))
                return RequestReply::Refused;
            return fail(loop.error_text());
        },
        abort_with_reason<RequestReply>());
}

// A request without a reply, or EOF: done in one call once nothing is pending before it.
enum class CallKind { Request, Eof };

asio::awaitable<Result<Unit>> send_once(ConnectionLoop& loop, std::shared_ptr<ChannelSlot> slot, RequestCall call, CallKind kind = CallKind::Request)
{
    return loop.perform<Result<Unit>>(
        slot->send_lane(),
        [slot, call, caller = RequestCaller(call), kind](ConnectionLoop& loop) mutable -> std::optional<Result<Unit>> {
            if (is_gone(*slot))
                return channel_gone();
            int rc = kind == CallKind::Request ? caller(*slot) : call(slot->channel);
            if (rc == SSH_AGAIN)
                return std::nullopt;
            if (rc == SSH_OK)
                return Unit {};
            return fail(loop.error_text());
        },
        abort_with_reason<Unit>());
}

// libssh reopens the peer's window after every read without counting what it still buffers,
// so reads smaller than its buffer let a fast peer grow that buffer until libssh drops data.
// Its whole buffer is therefore taken at once, and only after all taken before was handed out.
// Asking for more than it holds makes libssh open the window that far: left to itself it opens
// about 1.25 MB, which a fast peer fills before the consumer comes back for more, and then waits.
// Once half the window is used it is opened again, so that each reopening is worth a message.
bool take_from_library(ChannelSlot& slot, OutputStream stream)
{
    auto& held = slot.held[static_cast<std::size_t>(stream)];
    int const is_stderr = stream == OutputStream::Error ? 1 : 0;
    int available = ssh_channel_poll(slot.channel, is_stderr);
    if (available <= 0)
        return false;
    auto const receive_window = slot.receive_window.load(std::memory_order_relaxed);
    bool const reopen = slot.taken_since_window + static_cast<std::size_t>(available) >= receive_window / 2;
    auto const asked = reopen ? std::max(static_cast<std::size_t>(available), receive_window) : static_cast<std::size_t>(available);
    // Without waiting: a time-out of 0 only takes what has arrived.
    int count = ssh_channel_read_timeout(slot.channel, held.room(asked), static_cast<std::uint32_t>(asked), is_stderr, 0);
    held.offset = 0;
    held.size = count > 0 ? static_cast<std::size_t>(count) : 0;
    slot.taken_since_window = reopen ? 0 : slot.taken_since_window + held.size;
    return count > 0;
}

std::optional<ChannelEvent> take_event(ChannelSlot& slot, std::size_t most)
{
    if (!slot.channel || slot.local_closed)
        return ChannelClosed {};
    for (auto stream : { OutputStream::Standard, OutputStream::Error }) {
        auto& held = slot.held[static_cast<std::size_t>(stream)];
        if (held.empty() && !take_from_library(slot, stream))
            continue;
        auto const count = std::min(most, held.size - held.offset);
        ChannelData data { stream, std::string(held.buffer.get() + held.offset, count) };
        held.offset += count;
        return data;
    }
    if (!slot.messages.empty()) {
        auto message = std::move(slot.messages.front());
        slot.messages.pop_front();
        return message;
    }
    if (slot.remote_closed)
        return ChannelClosed {};
    return std::nullopt;
}

asio::awaitable<ChannelEvent> await_event(ConnectionLoop& loop, std::shared_ptr<ChannelSlot> slot, std::size_t most)
{
    return loop.perform<ChannelEvent>(
        slot->receive_lane(),
        [slot, most](ConnectionLoop&) { return take_event(*slot, most); },
        [](ConnectionLoop&, std::string const&) -> ChannelEvent { return ChannelClosed {}; });
}

}

SessionChannel::SessionChannel(std::shared_ptr<Connection> connection, std::shared_ptr<ChannelSlot> slot)
    : m_connection(std::move(connection))
    , m_slot(std::move(slot))
{
}

SessionChannel::~SessionChannel()
{
    m_connection->loop().post([slot = m_slot](ConnectionLoop& loop) { loop.release_slot(slot); });
}

asio::awaitable<Result<RequestReply>> SessionChannel::request_pty(PtyRequest request)
{
    return send_request(m_connection->loop(), m_slot, [request = std::move(request)](ssh_channel channel) {
        // libssh 0.10 sends no terminal modes (only the end marker) and pixel sizes of 0.
        return ssh_channel_request_pty_size(channel, request.terminal_type.c_str(), static_cast<int>(request.columns),
            static_cast<int>(request.rows));
    });
}

asio::awaitable<Result<RequestReply>> SessionChannel::request_exec(std::string command)
{
    return send_request(m_connection->loop(), m_slot, [command = std::move(command)](ssh_channel channel) {
        return ssh_channel_request_exec(channel, command.c_str());
    });
}

asio::awaitable<Result<RequestReply>> SessionChannel::request_subsystem(std::string name)
{
    return send_request(m_connection->loop(), m_slot, [name = std::move(name)](ssh_channel channel) {
        return ssh_channel_request_subsystem(channel, name.c_str());
    });
}

void SessionChannel::limit_receive_window(std::size_t bytes)
{
    m_slot->receive_window.store(std::min(bytes, default_receive_window), std::memory_order_relaxed);
}

asio::awaitable<Result<Unit>> SessionChannel::change_window(WindowSize size)
{
    return send_once(m_connection->loop(), m_slot, [size](ssh_channel channel) {
        return ssh_channel_change_pty_size(channel, static_cast<int>(size.columns), static_cast<int>(size.rows));
    });
}

asio::awaitable<Result<Unit>> SessionChannel::send_signal(std::string name)
{
    return send_once(m_connection->loop(), m_slot, [name = std::move(name)](ssh_channel channel) {
        return ssh_channel_request_send_signal(channel, name.c_str());
    });
}

asio::awaitable<Result<Unit>> SessionChannel::send_eof()
{
    return send_once(m_connection->loop(), m_slot, [](ssh_channel channel) { return ssh_channel_send_eof(channel); }, CallKind::Eof);
}

asio::awaitable<Result<Unit>> SessionChannel::write(std::string bytes)
{
    auto written = std::make_shared<std::size_t>(0);
    return m_connection->loop().perform<Result<Unit>>(
        m_slot->send_lane(),
        [slot = m_slot, bytes = std::move(bytes), written](ConnectionLoop& loop) -> std::optional<Result<Unit>> {
            if (is_gone(*slot))
                return channel_gone();
            while (*written < bytes.size()) {
                // Takes what the peer's window allows; the rest waits for the next poll.
                int count = ssh_channel_write(slot->channel, bytes.data() + *written, static_cast<std::uint32_t>(bytes.size() - *written));
                if (count == SSH_ERROR)
                    return fail(loop.error_text());
                if (count == 0)
                    return std::nullopt;
                *written += static_cast<std::size_t>(count);
            }
            return Unit {};
        },
        abort_with_reason<Unit>());
}

asio::awaitable<ChannelEvent> SessionChannel::next_event()
{
    return await_event(m_connection->loop(), m_slot, event_size);
}

asio::awaitable<Result<std::string>> SessionChannel::read()
{
    for (;;) {
        auto next = await_event(m_connection->loop(), m_slot, stream_read_size);
        auto event = co_await std::move(next);
        if (auto* data = std::get_if<ChannelData>(&event)) {
            if (data->stream == OutputStream::Standard)
                co_return std::move(data->bytes);
            continue;
        }
        if (std::holds_alternative<ChannelEof>(event) || std::holds_alternative<ChannelClosed>(event))
            co_return std::string();
    }
}

asio::awaitable<void> SessionChannel::close()
{
    auto close_now = [slot = m_slot](ConnectionLoop&) -> std::optional<Result<Unit>> {
        if (slot->channel && !slot->local_closed && !slot->remote_closed)
            ssh_channel_close(slot->channel);
        slot->local_closed = true;
        return Unit {};
    };
    co_await m_connection->loop().perform<Result<Unit>>(ConnectionLoop::no_lane, std::move(close_now), abort_with_reason<Unit>());
}

}
