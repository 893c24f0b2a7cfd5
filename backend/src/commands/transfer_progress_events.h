#pragma once

// The "sftp:progress" events of one transfer; nothing is sent without a transfer id.

#include "ipc/channel.h"
#include "sftp/transfer_progress.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::commands {

// The last component of an upload's local path ("/a/b/" -> "b"), invalid UTF-8 replaced;
// the whole path when it has none ("/", "..").
std::string upload_progress_name(std::string_view local_path);

// The text after the last "/" of a download's remote path.
std::string download_progress_name(std::string_view remote_path);

class TransferProgressEvents final : public sftp::TransferProgress {
public:
    TransferProgressEvents(std::shared_ptr<ipc::PageLink> page, std::string session_id, std::optional<std::string> transfer_id,
        std::string name);

    void report(std::uint64_t transferred, std::uint64_t total) override;
    // The last event of the transfer, with `done` true.
    void finish(std::uint64_t transferred, std::uint64_t total) override;

private:
    void emit(std::uint64_t transferred, std::uint64_t total, bool done);

    std::shared_ptr<ipc::PageLink> m_page;
    std::string m_session_id;
    std::optional<std::string> m_transfer_id;
    std::string m_name;
};

}
