#pragma once

// What a one-shot command reads. A long input may follow its command in a message of its own:
// the command's channel opens and its program starts while the page still hands the input
// over, instead of after. The two messages meet here by an id the page made, in either order;
// a command whose input never comes is ended by its time-out. An id serves one command.

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>

namespace vantrel::ssh {

struct LateInputTable;
struct LateInputMailbox;

// The input of one command: none (it sees its end at once), or bytes on their way.
class ExecInput {
public:
    ExecInput() = default;
    ExecInput(ExecInput&&) noexcept;
    ExecInput& operator=(ExecInput&&) noexcept;
    ~ExecInput();

    // Whether the command gets an input stream at all.
    bool present() const { return m_mailbox != nullptr; }

    // The whole input once it is here; empty when there is none. Taken once.
    asio::awaitable<std::string> take();

private:
    friend class LateInputs;

    // Where the bytes arrive, and the table entry that waits for them.
    std::shared_ptr<LateInputMailbox> m_mailbox;
    std::weak_ptr<LateInputTable> m_table;
    std::string m_id;
};

class LateInputs {
public:
    LateInputs();

    // The input that comes under `id`; none when the id is another command's, waiting or done.
    std::optional<ExecInput> expect(std::string const& id);

    // Hands `bytes` to the command under `id`, held until it asks; dropped when that command
    // has already ended.
    void deliver(std::string const& id, std::string bytes);

private:
    std::shared_ptr<LateInputTable> m_table;
};

}
