#pragma once

// A byte stream to a child process over its standard input and output: sftp-server, or a
// scripted peer, speak the same protocol over pipes as over an SSH channel.

#include "sftp/byte_stream.h"

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {

class ProcessStream : public sftp::ByteStream {
public:
    // Starts the program; with `user`, as that user (the tests run as root).
    static std::unique_ptr<ProcessStream> spawn(std::vector<std::string> const& argv, std::optional<uid_t> user);
    ~ProcessStream() override;

    asio::awaitable<Result<Unit>> write(std::string bytes) override;
    asio::awaitable<Result<std::string>> read() override;
    asio::awaitable<void> close() override;

    pid_t pid() const { return m_pid; }

private:
    struct Pipes;
    ProcessStream(pid_t, std::unique_ptr<Pipes>);

    pid_t m_pid;
    std::unique_ptr<Pipes> m_pipes;
};

}
