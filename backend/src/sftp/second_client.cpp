/*
 * Opens a client at most once in a background coroutine and hands it to the upload that waits for
 * it. The coroutine shares the state, so it may outlast the object that started it. The mutex
 * guards the flags, the client and the waiter, and a waiter is taken out under the lock but called
 * after it is released.
 */
#include "sftp/second_client.h"

#include "base/resume.h"
#include "base/runtime.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <functional>
#include <mutex>
#include <utility>

namespace vantrel::sftp {

struct SecondClient::State {
    explicit State(SftpClientOpener open) : open(std::move(open)) { }

    SftpClientOpener const open;
    std::mutex mutex;
    bool started { false };
    // Says that the attempt has ended, not that it gave a client.
    bool opened { false };
    // The upload has ended: a client opened after that goes at once.
    bool abandoned { false };
    std::shared_ptr<SftpClient> client;
    // Room for one suspended `wait`: a second one at the same time would replace the first, which
    // would then not be resumed.
    std::function<void()> waiter;

    std::function<void()> take_waiter()
    {
        // Leaves null behind, so that the opening's end and `wake` cannot both resume the same
        // wait.
        return std::exchange(waiter, nullptr);
    }
};

namespace {

asio::awaitable<void> open_in_background(std::shared_ptr<SecondClient::State> state)
{
    auto client = co_await state->open();
    std::function<void()> wake;
    {
        std::lock_guard lock(state->mutex);
        state->opened = true;
        if (!state->abandoned)
            state->client = std::move(client);
        wake = state->take_waiter();
    }
    if (wake)
        wake();
}

// Resumes the caller once the opening has ended or `stop` is set (and the state woken).
auto opened_or_stopped(std::shared_ptr<SecondClient::State> state, std::atomic<bool> const& stop)
{
    return resume_on_executor<>([state = std::move(state), &stop](auto resume) {
        std::unique_lock lock(state->mutex);
        // Checked under the lock that also stores the waiter: otherwise the opening could end in
        // between, find nobody to wake, and leave the caller suspended. For the same reason `stop`
        // must be set before `wake` is called.
        if (state->opened || stop) {
            lock.unlock();
            resume();
            return;
        }
        state->waiter = std::move(resume);
    });
}

}

SecondClient::SecondClient(SftpClientOpener open)
    : m_state(std::make_shared<State>(std::move(open)))
{
}

SecondClient::~SecondClient()
{
    // Declared before the lock and so destroyed after it: the client's teardown runs with the
    // mutex free.
    std::shared_ptr<SftpClient> client;
    std::lock_guard lock(m_state->mutex);
    m_state->abandoned = true;
    client.swap(m_state->client);
}

bool SecondClient::possible() const
{
    return static_cast<bool>(m_state->open);
}

asio::awaitable<std::shared_ptr<SftpClient>> SecondClient::wait(std::atomic<bool> const& stop)
{
    if (!m_state->open)
        co_return nullptr;
    bool start = false;
    {
        std::lock_guard lock(m_state->mutex);
        start = !std::exchange(m_state->started, true);
    }
    if (start)
        asio::co_spawn(runtime(), open_in_background(m_state), asio::detached);
    auto ready = opened_or_stopped(m_state, stop);
    co_await std::move(ready);
    std::lock_guard lock(m_state->mutex);
    // The client may have ended since it was opened. After a stop it may also still be missing,
    // while the opening goes on for a later call.
    if (!m_state->client || !m_state->client->is_open())
        co_return nullptr;
    co_return m_state->client;
}

void SecondClient::wake()
{
    std::function<void()> waiter;
    {
        std::lock_guard lock(m_state->mutex);
        waiter = m_state->take_waiter();
    }
    if (waiter)
        waiter();
}

}
