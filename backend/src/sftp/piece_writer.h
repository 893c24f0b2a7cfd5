#pragma once

// Writes a download's pieces to its local file on the blocking pool while the next pieces
// arrive, so that the disk and the network work at the same time. Pieces are written in the
// order given; the written part is sent on to the disk as it goes, so that the flush at the
// end has little left to do.

#include "base/result.h"
#include "store/staged_file.h"
#include "sftp/sftp_message.h"

#include <asio/awaitable.hpp>

#include <memory>

namespace vantrel::sftp {

class PieceWriter {
public:
    // The file must outlive the writer; `finish` must have completed before it goes.
    explicit PieceWriter(store::StagedFile&);

    // Queues the piece; waits only while much is queued. Fails once a write has failed.
    asio::awaitable<Result<Unit>> write(DataChunk piece);
    // Waits until every queued piece is written, or the first failure.
    asio::awaitable<Result<Unit>> finish();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}
