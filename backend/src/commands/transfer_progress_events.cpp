/*
 * Turns the counts of one transfer into page events and derives the short name they carry; report
 * and finish both go through emit and differ only in the done flag.
 */
#include "commands/transfer_progress_events.h"

#include "base/utf8.h"

namespace vantrel::commands {

std::string upload_progress_name(std::string_view local_path)
{
    // Components as a path reads them: empty ones and "." do not count.
    std::string_view last;
    std::size_t position = 0;
    // The bound includes the size itself, so a trailing slash yields one last empty component and
    // the loop ends. "/a/b/" is read as "", "a", "b", "", which leaves "b".
    while (position <= local_path.size()) {
        auto next = local_path.find('/', position);
        if (next == std::string_view::npos)
            next = local_path.size();
        auto component = local_path.substr(position, next - position);
        if (!component.empty() && component != ".")
            last = component;
        position = next + 1;
    }
    if (last.empty() || last == "..")
        return to_utf8_lossy(local_path);
    return to_utf8_lossy(last);
}

std::string download_progress_name(std::string_view remote_path)
{
    // A path ending in a slash gives an empty name, and one without a slash is its own name.
    auto slash = remote_path.rfind('/');
    return std::string(slash == std::string_view::npos ? remote_path : remote_path.substr(slash + 1));
}

TransferProgressEvents::TransferProgressEvents(std::shared_ptr<ipc::PageLink> page, std::string session_id,
    std::optional<std::string> transfer_id, std::string name)
    : m_page(std::move(page))
    , m_session_id(std::move(session_id))
    , m_transfer_id(std::move(transfer_id))
    , m_name(std::move(name))
{
}

void TransferProgressEvents::report(std::uint64_t transferred, std::uint64_t total)
{
    emit(transferred, total, false);
}

void TransferProgressEvents::finish(std::uint64_t transferred, std::uint64_t total)
{
    emit(transferred, total, true);
}

void TransferProgressEvents::emit(std::uint64_t transferred, std::uint64_t total, bool done)
{
    // Checked here so that transfers can report without knowing whether anyone listens.
    if (!m_transfer_id || !m_page)
        return;
    Json payload {
        { "sessionId", m_session_id },
        { "transferId", *m_transfer_id },
        { "name", m_name },
        { "transferred", transferred },
        { "total", total },
    };
    // The key is left out of earlier events rather than sent as false.
    if (done)
        payload["done"] = true;
    m_page->emit("sftp:progress", std::move(payload));
}

}
