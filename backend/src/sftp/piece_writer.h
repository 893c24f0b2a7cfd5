#pragma once

// Writes a download's pieces to its local file on the blocking pool while the next pieces
// arrive, so that the disk and the network work at the same time. Pieces are written in the
// order given. A second task flushes what is written to the disk as it comes, so that the disk
// works on its slow part while the network goes on, and the flush at the end has little left.
// Only much written and not yet flushed holds the writes, and so the network, back.

#include "base/result.h"
#include "store/staged_file.h"
#include "sftp/sftp_message.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>

namespace vantrel::sftp {

struct PieceWriterLimits {
    // Queued bytes beyond this hold the network back until the writes caught up.
    std::uint64_t most_queued { 8 * 1024 * 1024 };
    // Written bytes not yet flushed to the disk beyond this hold the writes back: a flush takes
    // a second at times on a slow disk, and the network goes on meanwhile.
    std::uint64_t most_unflushed { 512 * 1024 * 1024 };
    // A flush starts once this many bytes are written since the last one.
    std::uint64_t flush_step { 8 * 1024 * 1024 };
};

// Flushes the bytes written up to the offset given to the disk: the file's own unless given (a
// test can hold or fail it).
using PieceWriterFlush = std::function<Result<Unit>(std::uint64_t written)>;

class PieceWriter {
public:
    // The file must outlive the writer; `finish` must have completed before it goes.
    explicit PieceWriter(store::StagedFile&, PieceWriterLimits = {}, PieceWriterFlush = {});

    // Queues the piece; waits only while much is queued. Fails once a write or flush has failed.
    asio::awaitable<Result<Unit>> write(DataChunk piece);
    // Waits until every queued piece is written and no flush runs any more, or the first failure.
    asio::awaitable<Result<Unit>> finish();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}
