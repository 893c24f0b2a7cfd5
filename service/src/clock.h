#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace vantrel::service {

// Wall-clock time in milliseconds, as the service stores and compares it (expiries, room ages,
// chat stamps). Tests move it forward instead of waiting a day.
class Clock {
public:
    std::int64_t now_ms() const;
    void advance(std::chrono::milliseconds step) { m_offset_ms += step.count(); }

private:
    std::atomic<std::int64_t> m_offset_ms { 0 };
};

}
