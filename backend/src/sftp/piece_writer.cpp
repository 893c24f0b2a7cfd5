#include "sftp/piece_writer.h"

#include "base/resume.h"
#include "base/runtime.h"

#include <asio/post.hpp>

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::sftp {

// Two tasks on the blocking pool share the file: one writes the queued pieces, the other
// flushes what is written to the disk. Neither waits for the other on a pool thread: a task
// that has to wait ends, and the other one starts it again.
struct PieceWriter::State : std::enable_shared_from_this<PieceWriter::State> {
    State(store::StagedFile& file, PieceWriterLimits limits, PieceWriterFlush flush)
        : file(file)
        , limits(limits)
        , flush(std::move(flush))
    {
        if (!this->flush)
            this->flush = [&file](std::uint64_t) { return file.flush(); };
    }

    store::StagedFile& file;
    PieceWriterLimits const limits;
    PieceWriterFlush flush;
    std::mutex mutex;
    std::deque<DataChunk> queue;
    std::uint64_t queued_bytes { 0 };
    bool writing { false };
    bool flushing { false };
    // Offsets in the file: written, and known to be flushed to the disk.
    std::uint64_t written { 0 };
    std::uint64_t flushed { 0 };
    std::optional<std::string> failure;
    // The task waiting for room or for the end of the writes, and what it waits for.
    struct Waiter {
        std::function<bool(State const&)> ready;
        std::function<void()> resume;
    };
    std::optional<Waiter> waiter;

    bool has_room() const { return failure || queued_bytes < limits.most_queued; }
    bool may_write() const { return written - flushed < limits.most_unflushed; }
    bool done() const { return !writing && !flushing && (failure || queue.empty()); }

    // Under the lock: whether a stopped task has work again; it counts as running from here.
    bool restart_writes()
    {
        if (writing || failure || queue.empty() || !may_write())
            return false;
        return writing = true;
    }
    bool restart_flushes()
    {
        if (flushing || failure || written - flushed < limits.flush_step)
            return false;
        return flushing = true;
    }

    // Under the lock: the waiter's resumption once what it waits for holds. Room may come
    // while a finish waits for the end of the writes: that one must go on waiting.
    std::function<void()> take_ready_waiter()
    {
        if (!waiter || !waiter->ready(*this))
            return nullptr;
        auto resume = std::move(waiter->resume);
        waiter.reset();
        return resume;
    }

    void post_writes() { asio::post(blocking_pool(), [self = shared_from_this()] { self->write_queued(); }); }
    void post_flushes() { asio::post(blocking_pool(), [self = shared_from_this()] { self->flush_written(); }); }

    // Writes what is queued until the queue is empty or much written is not out on the disk yet.
    void write_queued()
    {
        for (;;) {
            std::deque<DataChunk> batch;
            std::function<void()> wake;
            {
                std::lock_guard lock(mutex);
                if (failure || queue.empty() || !may_write()) {
                    // Held back by the disk, the flushing task runs (the limits see to it)
                    // and starts the writes again once a flush is done.
                    writing = false;
                    wake = take_ready_waiter();
                } else {
                    batch.swap(queue);
                }
            }
            if (batch.empty()) {
                if (wake)
                    wake();
                return;
            }
            std::uint64_t bytes = 0;
            std::vector<std::string_view> pieces;
            pieces.reserve(batch.size());
            for (auto const& piece : batch) {
                pieces.push_back(piece.bytes());
                bytes += piece.length;
            }
            auto result = file.write(pieces);
            bool flushes = false;
            {
                std::lock_guard lock(mutex);
                if (!result && !failure)
                    failure = result.error();
                written += bytes;
                queued_bytes -= bytes;
                flushes = restart_flushes();
                wake = take_ready_waiter();
            }
            if (flushes)
                post_flushes();
            if (wake)
                wake();
        }
    }

    // Each round flushes what was written up to its start: a slow flush leaves the next round
    // more to do, and the writes go on beside it up to the unflushed limit.
    void flush_written()
    {
        for (;;) {
            std::uint64_t up_to = 0;
            bool idle = false;
            std::function<void()> wake;
            {
                std::lock_guard lock(mutex);
                up_to = written;
                idle = failure || up_to - flushed < limits.flush_step;
                if (idle) {
                    flushing = false;
                    wake = take_ready_waiter();
                }
            }
            if (idle) {
                if (wake)
                    wake();
                return;
            }
            auto result = flush(up_to);
            bool write = false;
            {
                std::lock_guard lock(mutex);
                if (!result && !failure)
                    failure = result.error();
                flushed = up_to;
                write = restart_writes();
                wake = take_ready_waiter();
            }
            if (write)
                post_writes();
            if (wake)
                wake();
        }
    }

    // Suspends the caller until `ready` holds; the tasks wake it.
    template<typename Ready>
    asio::awaitable<void> wait_until(Ready ready)
    {
        return resume_on_executor<>([self = shared_from_this(), ready](auto resume) {
            std::unique_lock lock(self->mutex);
            if (ready(*self)) {
                lock.unlock();
                resume();
                return;
            }
            self->waiter = Waiter { ready, std::move(resume) };
        });
    }
};

PieceWriter::PieceWriter(store::StagedFile& file, PieceWriterLimits limits, PieceWriterFlush flush)
    : m_state(std::make_shared<State>(file, limits, std::move(flush)))
{
}

asio::awaitable<Result<Unit>> PieceWriter::write(DataChunk piece)
{
    bool start = false;
    bool full = false;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->failure)
            co_return fail(*m_state->failure);
        m_state->queued_bytes += piece.length;
        m_state->queue.push_back(std::move(piece));
        start = m_state->restart_writes();
        full = !m_state->has_room();
    }
    if (start)
        m_state->post_writes();
    if (full) {
        auto room = m_state->wait_until([](State const& state) { return state.has_room(); });
        co_await std::move(room);
    }
    std::lock_guard lock(m_state->mutex);
    if (m_state->failure)
        co_return fail(*m_state->failure);
    co_return Unit {};
}

asio::awaitable<Result<Unit>> PieceWriter::finish()
{
    auto idle = m_state->wait_until([](State const& state) { return state.done(); });
    co_await std::move(idle);
    std::lock_guard lock(m_state->mutex);
    if (m_state->failure)
        co_return fail(*m_state->failure);
    co_return Unit {};
}

}
