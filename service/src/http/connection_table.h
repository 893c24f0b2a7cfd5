#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace vantrel::service {

// The open connections per client address, and which of them wait idle for a request. A new
// connection past a limit (its address's, or the total that the descriptors allow) takes the
// place of the connection idle the longest, or is refused when none is idle. Leases keep the
// table: a connection's task may end after the server that admitted it.
class ConnectionTable : public std::enable_shared_from_this<ConnectionTable> {
public:
    class Lease;

    ConnectionTable(std::size_t per_address, std::size_t total);

    // `close_idle` may be called from any thread, at most once; nothing when no room is made.
    std::optional<Lease> admit(std::string const& address, std::function<void()> close_idle);
    // When the descriptors ran out all the same; false when none was idle.
    bool close_longest_idle();

    // One admitted connection; it leaves the table when the lease ends. A connection starts idle.
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        ~Lease();

        void set_idle(bool idle);

    private:
        friend class ConnectionTable;
        Lease(std::shared_ptr<ConnectionTable> table, std::uint64_t id);

        std::shared_ptr<ConnectionTable> m_table;
        std::uint64_t m_id;
    };

private:
    struct Entry {
        std::string address;
        std::function<void()> close_idle;
        // Stamp of the moment it became idle; none while busy or once asked to close.
        std::optional<std::uint64_t> idle_since;
    };

    // The longest-idle entry, of the address when given; asks it to close. Under the mutex.
    std::function<void()> evict(std::string const* address);
    void set_idle(std::uint64_t id, bool idle);
    void release(std::uint64_t id);

    std::size_t m_per_address;
    std::size_t m_total;
    std::mutex m_mutex;
    std::uint64_t m_next_id { 0 };
    std::uint64_t m_clock { 0 };
    std::unordered_map<std::uint64_t, Entry> m_entries;
    std::unordered_map<std::string, std::size_t> m_per_address_count;
};

// How many connections the process's descriptor limit leaves room for, keeping `reserved`.
std::size_t connections_within_descriptor_limit(std::size_t reserved);

}
