#include "ssh/exec_input.h"

#include "base/runtime.h"

#include <asio/experimental/concurrent_channel.hpp>
#include <asio/use_awaitable.hpp>

#include <mutex>
#include <unordered_map>

namespace vantrel::ssh {

struct LateInputMailbox {
    asio::experimental::concurrent_channel<void(asio::error_code, std::string)> bytes { runtime().get_executor(), 1 };
};

// An entry lives from the first of the two messages to the second. An entry neither expected
// nor delivered marks a command that ended without its bytes: they are dropped when they come.
struct LateInputTable {
    struct Entry {
        std::shared_ptr<LateInputMailbox> mailbox;
        bool expected { false };
        bool delivered { false };
    };
    std::mutex mutex;
    std::unordered_map<std::string, Entry> entries;
};

ExecInput::ExecInput(ExecInput&&) noexcept = default;
ExecInput& ExecInput::operator=(ExecInput&&) noexcept = default;

ExecInput::~ExecInput()
{
    auto table = m_table.lock();
    if (!table)
        return;
    std::lock_guard lock(table->mutex);
    auto found = table->entries.find(m_id);
    if (found != table->entries.end() && found->second.mailbox == m_mailbox)
        found->second = LateInputTable::Entry {};
}

asio::awaitable<std::string> ExecInput::take()
{
    if (!m_mailbox)
        co_return std::string {};
    co_return co_await m_mailbox->bytes.async_receive(asio::use_awaitable);
}

LateInputs::LateInputs()
    : m_table(std::make_shared<LateInputTable>())
{
}

std::optional<ExecInput> LateInputs::expect(std::string const& id)
{
    std::lock_guard lock(m_table->mutex);
    auto& entry = m_table->entries[id];
    if (entry.expected)
        return std::nullopt;
    ExecInput input;
    if (entry.delivered) {
        input.m_mailbox = std::move(entry.mailbox);
        m_table->entries.erase(id);
        return input;
    }
    entry = LateInputTable::Entry { std::make_shared<LateInputMailbox>(), true, false };
    input.m_mailbox = entry.mailbox;
    input.m_table = m_table;
    input.m_id = id;
    return input;
}

void LateInputs::deliver(std::string const& id, std::string bytes)
{
    std::shared_ptr<LateInputMailbox> mailbox;
    {
        std::lock_guard lock(m_table->mutex);
        auto found = m_table->entries.find(id);
        if (found == m_table->entries.end()) {
            mailbox = std::make_shared<LateInputMailbox>();
            m_table->entries[id] = LateInputTable::Entry { mailbox, false, true };
        } else if (found->second.expected) {
            mailbox = std::move(found->second.mailbox);
            m_table->entries.erase(found);
        } else {
            // Its command has ended, or the bytes came twice: nobody reads them.
            if (!found->second.delivered)
                m_table->entries.erase(found);
            return;
        }
    }
    mailbox->bytes.try_send(asio::error_code {}, std::move(bytes));
}

}
