/*
 * Keeps the times of recent events for each key and compares their number with a limit. The public
 * methods take the mutex and the private helpers rely on it being held.
 */
#include "rate_limiter.h"

#include "clock.h"

#include <algorithm>
#include <iterator>

namespace vantrel::service {

RateLimiter::RateLimiter(Clock const& clock, std::size_t limit, std::chrono::milliseconds window)
    : m_clock(clock)
    , m_limit(limit)
    , m_window_ms(window.count())
{
}

void RateLimiter::forget_old(std::deque<std::int64_t>& events, std::int64_t now)
{
    // Times are appended in order, so the oldest is in front. With a window of 1000 ms, an event
    // at 5000 still counts at 5999 and is gone at 6000.
    while (!events.empty() && events.front() <= now - m_window_ms)
        events.pop_front();
}

bool RateLimiter::allowed(std::string const& key)
{
    std::lock_guard lock(m_mutex);
    auto found = m_events.find(key);
    if (found == m_events.end())
        return true;
    forget_old(found->second, m_clock.now_ms());
    if (found->second.empty()) {
        m_events.erase(found);
        return true;
    }
    return found->second.size() < m_limit;
}

std::deque<std::int64_t>& RateLimiter::events_of(std::string const& key, std::int64_t now)
{
    // Only a new key can make the table grow, so only a new key pays for a sweep.
    if (m_events.size() >= m_sweep_at && !m_events.contains(key)) {
        for (auto entry = m_events.begin(); entry != m_events.end();) {
            forget_old(entry->second, now);
            entry = entry->second.empty() ? m_events.erase(entry) : std::next(entry);
        }
        // Doubling keeps sweeps rare: with 3000 keys left, the next one waits for 6000.
        m_sweep_at = std::max<std::size_t>(1024, 2 * m_events.size());
    }
    auto& events = m_events[key];
    forget_old(events, now);
    // The reference is valid only while the caller holds the mutex.
    return events;
}

void RateLimiter::record(std::string const& key)
{
    std::lock_guard lock(m_mutex);
    auto now = m_clock.now_ms();
    events_of(key, now).push_back(now);
}

bool RateLimiter::try_acquire(std::string const& key)
{
    std::lock_guard lock(m_mutex);
    auto now = m_clock.now_ms();
    auto& events = events_of(key, now);
    // A refused attempt is not stored, so retrying does not prolong the refusal.
    if (events.size() >= m_limit)
        return false;
    events.push_back(now);
    return true;
}

}
