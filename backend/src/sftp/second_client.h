#pragma once

// The second SFTP client of an upload, opened in the background at its first large file and
// kept for the later ones. A file's second half goes over it only if it is there before the
// first client is done with the first half: a server slow to open it never holds the upload.

#include "sftp/sftp_client.h"

#include <asio/awaitable.hpp>

#include <atomic>
#include <memory>

namespace vantrel::sftp {

class SecondClient {
public:
    explicit SecondClient(SftpClientOpener open);
    // The client goes, now or once its opening has ended.
    ~SecondClient();
    SecondClient(SecondClient const&) = delete;
    SecondClient& operator=(SecondClient const&) = delete;

    // Whether a client can be asked for at all.
    bool possible() const;

    // Starts the opening at the first call, then waits until it has ended or `stop` is set and
    // `wake` called. The client, or null when there is none (yet).
    asio::awaitable<std::shared_ptr<SftpClient>> wait(std::atomic<bool> const& stop);
    // Wakes a `wait` whose `stop` was set.
    void wake();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}
