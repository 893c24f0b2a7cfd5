#pragma once

// Writes a download's pieces to its local file on the blocking pool while the next pieces
// arrive, so that the disk and the network work at the same time. Pieces are written in the
// order given. The written part is sent on to the disk by a second task, so that a slow disk
// holds neither the writes nor the network until much is waiting for it, and the flush at the
// end has little left to do.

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
    // Written bytes not yet out on the disk beyond this hold the writes back.
    std::uint64_t most_unflushed { 128 * 1024 * 1024 };
    // Written bytes go out to the disk once this many have gathered.
    std::uint64_t flush_step { 8 * 1024 * 1024 };
};

// How written bytes go out to the disk: the file's own unless given (a test can hold it).
struct PieceWriterFlush {
    // Starts writing out the bytes in [from, to) without waiting for them.
    std::function<void(std::uint64_t from, std::uint64_t to)> start;
    // Waits until the bytes in [from, to) are written out.
    std::function<void(std::uint64_t from, std::uint64_t to)> wait;
};

class PieceWriter {
public:
    // The file must outlive the writer; `finish` must have completed before it goes.
    explicit PieceWriter(store::StagedFile&, PieceWriterLimits = {}, PieceWriterFlush = {});

    // Queues the piece; waits only while much is queued. Fails once a write has failed.
    asio::awaitable<Result<Unit>> write(DataChunk piece);
    // Waits until every queued piece is written and nothing goes out to the disk any more, or
    // the first failure.
    asio::awaitable<Result<Unit>> finish();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}
