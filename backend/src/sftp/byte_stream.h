#pragma once

// The ordered byte stream an SFTP client speaks over: a "sftp" subsystem channel of an SSH
// connection, or the pipes of a server process.

#include "base/result.h"

#include <asio/awaitable.hpp>

#include <string>

namespace vantrel::sftp {

class ByteStream {
public:
    virtual ~ByteStream() = default;

    // Sends the bytes after everything written before; completes once the stream took them.
    // The client calls it from one task at a time.
    virtual asio::awaitable<Result<Unit>> write(std::string bytes) = 0;

    // The next bytes that arrived, or an empty string once the stream has ended.
    // The client calls it from one task at a time.
    virtual asio::awaitable<Result<std::string>> read() = 0;

    // Ends the stream; a read under way completes. Safe to call from any task, more than once.
    virtual asio::awaitable<void> close() = 0;
};

}
