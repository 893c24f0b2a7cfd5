#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vantrel::service {

class Clock;

// Counts events per key over a sliding window; a key that reached its limit is refused until
// its oldest event leaves the window.
class RateLimiter {
public:
    RateLimiter(Clock const& clock, std::size_t limit, std::chrono::milliseconds window);

    bool allowed(std::string const& key);
    void record(std::string const& key);
    // allowed() and record() in one step, for limits that count every attempt.
    bool try_acquire(std::string const& key);

private:
    void forget_old(std::deque<std::int64_t>& events, std::int64_t now);
    std::deque<std::int64_t>& events_of(std::string const& key, std::int64_t now);

    Clock const& m_clock;
    std::size_t m_limit;
    std::int64_t m_window_ms;
    std::mutex m_mutex;
    std::unordered_map<std::string, std::deque<std::int64_t>> m_events;
    // Keys seen once (an address, a name) are dropped once their events are old, when the
    // table has grown to this size.
    std::size_t m_sweep_at { 1024 };
};

}
