#include "sftp/piece_writer.h"

#include "base/resume.h"
#include "base/runtime.h"

#include <asio/post.hpp>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::sftp {

namespace {

// Queued bytes beyond this hold the network back until the disk caught up.
constexpr std::size_t most_queued = 8 * 1024 * 1024;

}

struct PieceWriter::State : std::enable_shared_from_this<PieceWriter::State> {
    explicit State(store::StagedFile& file) : file(file) { }

    store::StagedFile& file;
    std::mutex mutex;
    std::deque<DataChunk> queue;
    std::size_t queued_bytes { 0 };
    // A pool task is writing; it takes what is queued meanwhile too.
    bool draining { false };
    std::optional<std::string> failure;
    // The task waiting for room or for the end of the writes, and what it waits for.
    struct Waiter {
        std::function<bool(State const&)> ready;
        std::function<void()> resume;
    };
    std::optional<Waiter> waiter;

    bool has_room() const { return failure || queued_bytes < most_queued; }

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

    // Runs on the blocking pool until the queue is empty.
    void drain()
    {
        for (;;) {
            std::deque<DataChunk> batch;
            std::function<void()> wake;
            {
                std::lock_guard lock(mutex);
                if (failure || queue.empty()) {
                    draining = false;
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
            auto written = write_all(batch);
            {
                std::lock_guard lock(mutex);
                if (!written)
                    failure = written.error();
                for (auto const& piece : batch)
                    queued_bytes -= piece.length;
                wake = take_ready_waiter();
            }
            if (wake)
                wake();
        }
    }

    Result<Unit> write_all(std::deque<DataChunk> const& batch)
    {
        std::vector<std::string_view> pieces;
        pieces.reserve(batch.size());
        for (auto const& piece : batch)
            pieces.push_back(piece.bytes());
        auto written = file.write(pieces);
        if (written)
            file.start_flush();
        return written;
    }

    // Suspends the caller until `ready` holds; the drain task wakes it.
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

PieceWriter::PieceWriter(store::StagedFile& file)
    : m_state(std::make_shared<State>(file))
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
        start = !std::exchange(m_state->draining, true);
        full = !m_state->has_room();
    }
    if (start)
        asio::post(blocking_pool(), [state = m_state] { state->drain(); });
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
    auto idle = m_state->wait_until([](State const& state) { return !state.draining; });
    co_await std::move(idle);
    std::lock_guard lock(m_state->mutex);
    if (m_state->failure)
        co_return fail(*m_state->failure);
    co_return Unit {};
}

}
