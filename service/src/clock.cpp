/*
 * Adds the offset moved by advance() to the system clock's epoch milliseconds.
 */
#include "clock.h"

namespace vantrel::service {

std::int64_t Clock::now_ms() const
{
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count() + m_offset_ms.load();
}

}
