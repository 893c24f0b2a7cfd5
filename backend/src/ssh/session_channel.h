#pragma once

// One session channel (RFC 4254) of a `Connection`: requests, an ordered byte stream in each
// direction, and the channel's own messages (EOF, exit status, exit signal, close).
//
// Every operation may be called from any task and completes on that task's executor. Sends
// (requests, writes, EOF) are carried out in call order; reads are served in call order; a
// read and a write may be under way at the same time. Every operation honours asio
// cancellation (for example a time-out composed with `||`): a cancelled operation completes
// at once, a cancelled read loses no data, a cancelled write may have sent part of its bytes.
//
// Back-pressure: the connection takes the channel's data from the SSH library only when a
// read asks for it, so the peer's window (4 MiB) stays closed until the consumer is ready, and
// a fast producer cannot grow memory beyond it.

#include "base/result.h"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace vantrel::ssh {

class Connection;
struct ChannelSlot;

enum class RequestReply {
    Accepted,
    // The server answered the request with a failure; the channel stays open.
    Refused,
};

struct PtyRequest {
    std::string terminal_type;
    std::uint32_t columns { 80 };
    std::uint32_t rows { 24 };
    std::uint32_t pixel_width { 0 };
    std::uint32_t pixel_height { 0 };
};

struct WindowSize {
    std::uint32_t columns { 80 };
    std::uint32_t rows { 24 };
    std::uint32_t pixel_width { 0 };
    std::uint32_t pixel_height { 0 };
};

enum class OutputStream {
    Standard,
    Error,  // extended data of type 1
};

struct ChannelData {
    OutputStream stream { OutputStream::Standard };
    std::string bytes;  // never empty
};
struct ChannelEof { };
struct ChannelExitStatus {
    std::uint32_t status { 0 };
};
struct ChannelExitSignal {
    std::string signal;  // the name without "SIG", as the server sent it ("KILL", "TERM", ...)
};
// The channel is gone (closed by either side, or the connection ended): the last event; every
// later call gets it again.
struct ChannelClosed { };

// Data of both streams comes first, in arrival order per stream; EOF, exit status and exit
// signal follow in the order the server sent them; then ChannelClosed.
using ChannelEvent = std::variant<ChannelData, ChannelEof, ChannelExitStatus, ChannelExitSignal, ChannelClosed>;

class SessionChannel {
public:
    SessionChannel(std::shared_ptr<Connection> connection, std::shared_ptr<ChannelSlot> slot);
    // Closes the channel (if still open) and frees it on the connection's loop.
    ~SessionChannel();
    SessionChannel(SessionChannel const&) = delete;
    SessionChannel& operator=(SessionChannel const&) = delete;

    // Lets the peer run at most `bytes` ahead of the reads instead of the usual 4 MiB (libssh
    // keeps about 1.25 MB open whatever is asked); call it before the channel carries data.
    void limit_receive_window(std::size_t bytes);

    // "pty-req" with no terminal modes.
    asio::awaitable<Result<RequestReply>> request_pty(PtyRequest request);
    // "exec" with the command's bytes.
    asio::awaitable<Result<RequestReply>> request_exec(std::string command);
    // "subsystem", for example "sftp".
    asio::awaitable<Result<RequestReply>> request_subsystem(std::string name);
    // "window-change"; no reply is asked for.
    asio::awaitable<Result<Unit>> change_window(WindowSize size);
    // "signal" with a name without "SIG" ("KILL"); no reply is asked for.
    asio::awaitable<Result<Unit>> send_signal(std::string name);

    // Sends the bytes after everything sent before; completes once the SSH library took all
    // of them (the peer's window allowing), so a slow reader on the far side holds it back.
    asio::awaitable<Result<Unit>> write(std::string bytes);
    asio::awaitable<Result<Unit>> send_eof();

    // The channel's next event; data is taken from the connection only now, one packet's
    // worth at most.
    asio::awaitable<ChannelEvent> next_event();

    // The byte-stream view: the next data of the standard stream (all that has arrived, up to
    // 1 MiB), or an empty string once the channel has reached EOF or closed.
    // Extended data and exit messages are skipped.
    asio::awaitable<Result<std::string>> read();

    // Sends a channel close now; reads under way complete with the end. More than once is fine.
    asio::awaitable<void> close();

private:
    std::shared_ptr<Connection> m_connection;
    std::shared_ptr<ChannelSlot> m_slot;
};

}
