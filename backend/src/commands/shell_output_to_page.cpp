#include "commands/shell_output_to_page.h"

namespace vantrel::commands {

namespace {

// About what xterm.js parses in one or two frames: more waiting for the page only delays the
// echo of the next key and the prompt after Ctrl+C, while the SSH window holds the program.
// During a flood the page asks about once a frame, so much less starves its parser.
constexpr std::size_t shell_page_backlog = 512 * 1024;

class ShellOutputToPage final : public ssh::ShellOutput {
public:
    ShellOutputToPage(std::shared_ptr<ipc::Channel> channel, std::shared_ptr<ipc::PageLink> page, std::string session_id)
        : m_channel(std::move(channel))
        , m_page(std::move(page))
        , m_session_id(std::move(session_id))
    {
        m_channel->limit_backlog(shell_page_backlog);
    }

    void send(std::string text) override { m_channel->send(Json(std::move(text))); }
    void when_ready(std::function<void()> ready) override { m_channel->when_ready(std::move(ready)); }
    bool is_closed() const override { return m_channel->is_closed(); }
    void shell_ended() override { m_page->emit("ssh:shellClosed", Json(m_session_id)); }

private:
    std::shared_ptr<ipc::Channel> m_channel;
    std::shared_ptr<ipc::PageLink> m_page;
    std::string m_session_id;
};

}

std::shared_ptr<ssh::ShellOutput> shell_output_to_page(std::shared_ptr<ipc::Channel> channel, std::shared_ptr<ipc::PageLink> page,
    std::string session_id)
{
    return std::make_shared<ShellOutputToPage>(std::move(channel), std::move(page), std::move(session_id));
}

}
