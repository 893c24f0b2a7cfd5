#pragma once

// The SFTP commands behind a real dispatcher, as the page calls them, with a remote session
// on sftp-server (an unprivileged user over pipes), a local session, and helpers for files.

#include "sftp_peers.h"

#include "ipc/dispatcher.h"
#include "sftp/sftp_state.h"
#include "ssh/ssh_state.h"
#include "support/call_command.h"
#include "support/recording_page.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {

inline constexpr char const* remote_session = "remote";
inline constexpr char const* local_session = "local";

// The replies of a command that succeeded without a value and of one that failed.
inline Json const ok { { "ok", true } };

inline Json error(std::string text)
{
    return Json { { "error", std::move(text) } };
}

class SftpCommandTest : public ::testing::Test {
protected:
    SftpCommandTest();

    // The resolved reply of `command` with `args`; a rejection fails the test.
    Json run(std::string const& command, Json args);
    // The full outcome, for payloads that are not one `args` record.
    Outcome call(std::string const& command, Json const& payload);

    void add_scripted_session(std::string const& session_id, std::vector<std::string> const& arguments);
    // The "sftp:progress" payloads emitted so far, only those of `session_id` when one is given.
    std::vector<Json> progress_events(std::optional<std::string> const& session_id = std::nullopt) const;

    TempHome m_home;
    ServerFolder m_folder;
    std::shared_ptr<RequestLog> m_log { std::make_shared<RequestLog>() };
    StateRegistry m_states;
    std::shared_ptr<sftp::SftpState> m_sftp { std::make_shared<sftp::SftpState>() };
    std::shared_ptr<ssh::SshState> m_ssh { std::make_shared<ssh::SshState>() };
    std::unique_ptr<ipc::Dispatcher> m_dispatcher;
    std::shared_ptr<RecordingPage> m_page { std::make_shared<RecordingPage>() };
};

void write_file(std::filesystem::path const& path, std::string const& content);
std::string read_file(std::filesystem::path const& path);
// Byte i is (7 i + 3) mod 251, as the scripted peer's files.
std::string pattern_bytes(std::size_t length);

}
