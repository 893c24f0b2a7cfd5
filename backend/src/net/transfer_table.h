/*
 * Maps numeric ids to shared transfers under a mutex of its own. The table only stores references
 * and does not call into a Transfer, so cancelling or sending is up to whoever looks one up or
 * takes it out.
 */
#pragma once

// The page's handles on its transfers: resource ids, never reused, each freed exactly once.

#include "net/transfer.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace vantrel::net {

class TransferTable {
public:
    std::uint32_t add(std::shared_ptr<Transfer> transfer)
    {
        std::lock_guard lock(m_mutex);
        auto const id = m_next_id++;
        m_transfers.emplace(id, std::move(transfer));
        return id;
    }

    // Returns a shared reference, so the transfer stays alive for the caller even if another
    // thread takes the id meanwhile.
    std::shared_ptr<Transfer> find(std::uint32_t id) const
    {
        std::lock_guard lock(m_mutex);
        auto it = m_transfers.find(id);
        return it == m_transfers.end() ? nullptr : it->second;
    }

    // Removes the id; null when it was already gone.
    std::shared_ptr<Transfer> take(std::uint32_t id)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_transfers.find(id);
        if (it == m_transfers.end())
            return nullptr;
        // Moved out before the erase, so the last reference is not dropped while the table is
        // locked.
        auto transfer = std::move(it->second);
        m_transfers.erase(it);
        return transfer;
    }

    // Removes every id.
    std::vector<std::shared_ptr<Transfer>> take_all()
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::shared_ptr<Transfer>> transfers;
        for (auto& [id, transfer] : m_transfers)
            transfers.push_back(std::move(transfer));
        m_transfers.clear();
        return transfers;
    }

private:
    mutable std::mutex m_mutex;
    // Ids start at 1, so 0 is not the first handle given out.
    std::uint32_t m_next_id { 1 };
    std::unordered_map<std::uint32_t, std::shared_ptr<Transfer>> m_transfers;
};

}
