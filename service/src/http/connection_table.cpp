/*
 * Counts open connections and makes room for new ones by closing idle ones. Admission adds an
 * entry and returns a lease, which reports busy and idle phases and removes the entry when it is
 * destroyed. One mutex guards the maps and counters. An evicted connection is only asked to close
 * and is counted until its lease ends, so the table can stand above its limits for a while.
 */
#include "http/connection_table.h"

#include <sys/resource.h>

#include <limits>

namespace vantrel::service {

ConnectionTable::ConnectionTable(std::size_t per_address, std::size_t total)
    : m_per_address(per_address)
    , m_total(total)
{
}

std::optional<ConnectionTable::Lease> ConnectionTable::admit(std::string const& address, std::function<void()> close_idle)
{
    std::function<void()> close_other;
    std::uint64_t id = 0;
    {
        std::lock_guard lock(m_mutex);
        // This creates a zero count for a new address, so a refusal below has to erase it again,
        // or refused addresses would pile up.
        auto& of_address = m_per_address_count[address];
        // With a limit of 2 and idle connections stamped 1 and 2, a third asks the one stamped 1
        // to close. A full address gives up only its own connections.
        if (of_address >= m_per_address)
            close_other = evict(&address);
        else if (m_entries.size() >= m_total)
            close_other = evict(nullptr);
        bool full = of_address >= m_per_address || m_entries.size() >= m_total;
        if (full && !close_other) {
            if (of_address == 0)
                m_per_address_count.erase(address);
            return std::nullopt;
        }
        id = ++m_next_id;
        ++of_address;
        // The stamp is a counter, not a time: only the order matters.
        m_entries.emplace(id, Entry { address, std::move(close_idle), ++m_clock });
    }
    // Outside the mutex: the connection leaves the table on its own strand.
    if (close_other)
        close_other();
    return Lease(shared_from_this(), id);
}

bool ConnectionTable::close_longest_idle()
{
    std::function<void()> close;
    {
        std::lock_guard lock(m_mutex);
        close = evict(nullptr);
    }
    if (!close)
        return false;
    close();
    return true;
}

std::function<void()> ConnectionTable::evict(std::string const* address)
{
    Entry* oldest = nullptr;
    for (auto& [id, entry] : m_entries) {
        if (!entry.idle_since || (address && entry.address != *address))
            continue;
        if (!oldest || *entry.idle_since < *oldest->idle_since)
            oldest = &entry;
    }
    if (!oldest)
        return {};
    // The emptied callback marks the entry as asked to close: it can't be picked again, and
    // set_idle leaves it alone. Callbacks given to admit must therefore not be empty.
    oldest->idle_since.reset();
    return std::exchange(oldest->close_idle, {});
}

void ConnectionTable::set_idle(std::uint64_t id, bool idle)
{
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(id);
    // One asked to close stays busy: it is on its way out. Idle already, it keeps its place.
    if (found == m_entries.end() || !found->second.close_idle)
        return;
    if (!idle)
        found->second.idle_since.reset();
    else if (!found->second.idle_since)
        found->second.idle_since = ++m_clock;
}

void ConnectionTable::release(std::uint64_t id)
{
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(id);
    if (found == m_entries.end())
        return;
    auto count = m_per_address_count.find(found->second.address);
    if (count != m_per_address_count.end() && --count->second == 0)
        m_per_address_count.erase(count);
    m_entries.erase(found);
}

ConnectionTable::Lease::Lease(std::shared_ptr<ConnectionTable> table, std::uint64_t id)
    : m_table(std::move(table))
    , m_id(id)
{
}

// The moved-from lease is left with a null table, so its destructor releases nothing. Don't call
// set_idle on it.
ConnectionTable::Lease::Lease(Lease&& other) noexcept
    : m_table(std::move(other.m_table))
    , m_id(other.m_id)
{
}

ConnectionTable::Lease::~Lease()
{
    if (m_table)
        m_table->release(m_id);
}

void ConnectionTable::Lease::set_idle(bool idle)
{
    m_table->set_idle(m_id, idle);
}

std::size_t connections_within_descriptor_limit(std::size_t reserved)
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<std::size_t>::max();
    auto descriptors = static_cast<std::size_t>(limit.rlim_cur);
    // 1024 descriptors with 64 reserved leave 960. If the reserve takes them all the answer is 1,
    // as the unsigned subtraction could wrap and a total of 0 would admit nobody.
    return descriptors > reserved ? descriptors - reserved : 1;
}

}
