/*
 * Sets up the two sessions that the SFTP command tests share, a remote one put straight into the
 * session state and a local one opened through sftp_connect, and sends commands to them. Server
 * traffic is recorded in m_log and page events in m_page, where tests look afterwards.
 */
#include "command_fixture.h"

#include "commands/sftp_commands.h"
#include "run_task.h"

#include <fstream>
#include <sstream>

namespace vantrel::testing {

SftpCommandTest::SftpCommandTest()
{
    m_states.manage(m_sftp);
    m_states.manage(m_ssh);
    m_dispatcher = std::make_unique<ipc::Dispatcher>(m_states);
    commands::register_sftp_commands(*m_dispatcher);
    run_task(m_sftp->insert(remote_session, sftp::SftpSessionEntry { start_sftp_server(m_log), nullptr, {} }));
    EXPECT_EQ(run("sftp_connect", { { "sessionId", local_session }, { "host", "nowhere.invalid" }, { "username", "u" }, { "authType", "local" } }),
        Json({ { "ok", true } }));
    // Drops what the setup logged, so that tests count only their own requests.
    m_log->clear();
}

Json SftpCommandTest::run(std::string const& command, Json args)
{
    auto outcome = call(command, Json { { "args", std::move(args) } });
    EXPECT_TRUE(outcome.resolved) << command << " rejected: " << outcome.error;
    return outcome.value;
}

Outcome SftpCommandTest::call(std::string const& command, Json const& payload)
{
    return call_command(*m_dispatcher, command, payload, m_page);
}

void SftpCommandTest::add_scripted_session(std::string const& session_id, std::vector<std::string> const& arguments)
{
    // Skips sftp_connect: the peer is stored under the id directly and shares m_log with the real
    // server.
    run_task(m_sftp->insert(session_id, sftp::SftpSessionEntry { start_scripted_peer(arguments, {}, m_log), nullptr, {} }));
}

std::vector<Json> SftpCommandTest::progress_events(std::optional<std::string> const& session_id) const
{
    std::vector<Json> payloads;
    for (auto const& event : m_page->events()) {
        // A payload without a sessionId counts as having an empty one, so a filter on a real id
        // leaves it out.
        if (event.name == "sftp:progress" && (!session_id || event.payload.value("sessionId", "") == *session_id))
            payloads.push_back(event.payload);
    }
    return payloads;
}

void write_file(std::filesystem::path const& path, std::string const& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

std::string read_file(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

std::string pattern_bytes(std::size_t length)
{
    std::string bytes(length, '\0');
    // Gives 3, 10, 17 and so on, wrapping first at i = 36, where 255 becomes 4. The pattern
    // repeats every 251 bytes, so a piece displaced by a power of two does not match.
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) % 251);
    return bytes;
}

}
