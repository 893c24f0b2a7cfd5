#pragma once

// One run of a task at a time: a caller that comes while a run is under way joins it and gets
// its outcome instead of starting another. Joining happens when `join` is called (not when its
// awaitable is first awaited), so two calls in a row always share one run.

#include "base/result.h"
#include "base/resume.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel::updater {

template<typename T>
class SingleFlight {
public:
    using Outcome = Result<T>;
    using Work = std::function<asio::awaitable<Outcome>()>;

    // Starts `work` on `executor` unless a run is under way. The flight must outlive its runs.
    asio::awaitable<Outcome> join(asio::any_io_executor executor, Work work)
    {
        auto waiter = std::make_shared<Waiter>();
        bool leader = false;
        {
            std::lock_guard lock(m_mutex);
            m_waiters.push_back(waiter);
            leader = !std::exchange(m_running, true);
        }
        if (leader)
            asio::co_spawn(executor, run(this, std::move(work)), asio::detached);
        return resume_on_executor<Outcome>([waiter](auto resume) { waiter->wait(std::move(resume)); });
    }

private:
    struct Waiter {
        std::mutex mutex;
        std::optional<Outcome> outcome;
        std::function<void(Outcome)> resume;

        void wait(std::function<void(Outcome)> then)
        {
            std::unique_lock lock(mutex);
            if (!outcome) {
                resume = std::move(then);
                return;
            }
            auto ready = std::move(*outcome);
            lock.unlock();
            then(std::move(ready));
        }

        void finish(Outcome const& result)
        {
            std::unique_lock lock(mutex);
            if (!resume) {
                outcome = result;
                return;
            }
            auto then = std::move(resume);
            lock.unlock();
            then(result);
        }
    };

    static asio::awaitable<void> run(SingleFlight* flight, Work work)
    {
        std::optional<Outcome> outcome;
        try {
            outcome.emplace(co_await work());
        } catch (...) {
            outcome.emplace(fail("background task failed"));
        }
        std::vector<std::shared_ptr<Waiter>> waiters;
        {
            std::lock_guard lock(flight->m_mutex);
            waiters.swap(flight->m_waiters);
            flight->m_running = false;
        }
        for (auto const& waiter : waiters)
            waiter->finish(*outcome);
    }

    std::mutex m_mutex;
    bool m_running { false };
    std::vector<std::shared_ptr<Waiter>> m_waiters;
};

}
