#include "ssh/exec_input.h"

#include "base/runtime.h"

#include <asio/experimental/concurrent_channel.hpp>
#include <asio/use_awaitable.hpp>

#include <deque>
#include <mutex>
#include <unordered_map>

namespace vantrel::ssh {

struct LateInputMailbox {
    asio::experimental::concurrent_channel<void(asio::error_code, std::string)> bytes { runtime().get_executor(), 1 };
};

// An id serves one command: an entry lives from the first of its two messages on, and once
// both came, or the command ended without its bytes, it stays spent so that a reused id is
// refused and late bytes are dropped. Spent ids are kept up to a bound, oldest forgotten first.
struct LateInputTable {
    enum class State { Waiting, Held, Spent };
    struct Entry {
        State state;
        std::shared_ptr<LateInputMailbox> mailbox;
    };
    static constexpr std::size_t spent_kept = 4096;

    void spend(std::string const& id, Entry& entry)
    {
        entry = Entry { State::Spent, nullptr };
        spent.push_back(id);
        if (spent.size() > spent_kept) {
            auto oldest = entries.find(spent.front());
            if (oldest != entries.end() && oldest->second.state == State::Spent)
                entries.erase(oldest);
            spent.pop_front();
        }
    }

    std::mutex mutex;
    std::unordered_map<std::string, Entry> entries;
    std::deque<std::string> spent;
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
    if (found != table->entries.end() && found->second.state == LateInputTable::State::Waiting && found->second.mailbox == m_mailbox)
        table->spend(m_id, found->second);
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
    using State = LateInputTable::State;
    std::lock_guard lock(m_table->mutex);
    ExecInput input;
    auto found = m_table->entries.find(id);
    if (found == m_table->entries.end()) {
        input.m_mailbox = std::make_shared<LateInputMailbox>();
        input.m_table = m_table;
        input.m_id = id;
        m_table->entries.emplace(id, LateInputTable::Entry { State::Waiting, input.m_mailbox });
        return input;
    }
    if (found->second.state != State::Held)
        return std::nullopt;
    input.m_mailbox = std::move(found->second.mailbox);
    m_table->spend(id, found->second);
    return input;
}

void LateInputs::deliver(std::string const& id, std::string bytes)
{
    using State = LateInputTable::State;
    std::shared_ptr<LateInputMailbox> mailbox;
    {
        std::lock_guard lock(m_table->mutex);
        auto found = m_table->entries.find(id);
        if (found == m_table->entries.end()) {
            mailbox = std::make_shared<LateInputMailbox>();
            m_table->entries.emplace(id, LateInputTable::Entry { State::Held, mailbox });
        } else if (found->second.state == State::Waiting) {
            mailbox = std::move(found->second.mailbox);
            m_table->spend(id, found->second);
        } else {
            // Its command has ended, or the bytes came twice: nobody reads them.
            return;
        }
    }
    mailbox->bytes.try_send(asio::error_code {}, std::move(bytes));
}

}
