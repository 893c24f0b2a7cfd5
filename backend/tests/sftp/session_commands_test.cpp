#include "command_fixture.h"

#include "commands/ssh_commands.h"
#include "support/open_descriptors.h"
#include "support/sshd_fixture.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <limits>

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

Json const ok { { "ok", true } };

Json error(std::string text)
{
    return Json { { "error", std::move(text) } };
}

class SftpSessions : public SftpCommandTest {
protected:
    SftpSessions() { register_ssh_commands(*m_dispatcher); }

    Json login(std::string const& session_id, std::string const& password = user_password) const
    {
        auto& sshd = Sshd::shared();
        return { { "sessionId", session_id }, { "host", sshd.host() }, { "port", sshd.port() }, { "username", password_user },
            { "authType", "password" }, { "password", password } };
    }

    Json by_session(std::string const& command, std::string const& session_id)
    {
        auto outcome = call(command, { { "sessionId", session_id } });
        EXPECT_TRUE(outcome.resolved) << outcome.error;
        return outcome.value;
    }

    // How many logins the server has accepted so far.
    static std::size_t accepted_logins()
    {
        auto log = read_file(Sshd::shared().log_file());
        std::size_t count = 0;
        for (auto at = log.find("Accepted "); at != std::string::npos; at = log.find("Accepted ", at + 1))
            ++count;
        return count;
    }

    // A root-only file: the local file system reads it, the remote user may not.
    std::string root_only_file()
    {
        auto path = m_home.home() / "root-only";
        write_file(path, "only root");
        chmod(path.c_str(), 0600);
        return path.string();
    }

    std::shared_ptr<RecordingChannel> start_shell(std::string const& session_id)
    {
        auto channel = std::make_shared<RecordingChannel>();
        m_page->add_channel(1, channel);
        auto outcome = call("ssh_shell", { { "args", { { "sessionId", session_id } } }, { "onData", { { "__channel__", 1 } } } });
        EXPECT_EQ(outcome.value, ok) << outcome.error;
        return channel;
    }

    // Types a command into the shell and waits for what it prints.
    static bool shell_answers(RecordingChannel& channel, std::function<void(std::string const&)> const& type, std::string const& marker)
    {
        type("echo " + marker + "-$((40+2))\n");
        std::string text;
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (text.find(marker + "-42") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            channel.wait_for_message(std::chrono::milliseconds(50));
            text += channel.take_text();
        }
        return text.find(marker + "-42") != std::string::npos;
    }
};

TEST_F(SftpSessions, PasswordSessionWorksUntilDisconnected)
{
    EXPECT_EQ(run("sftp_connect", login("pane")), ok);
    auto home = run("sftp_list", { { "sessionId", "pane" }, { "remotePath", "/home/" + std::string(password_user) } });
    EXPECT_TRUE(home.contains("files")) << home.dump();
    EXPECT_EQ(by_session("sftp_disconnect", "pane"), Json(true));
    EXPECT_EQ(run("sftp_list", { { "sessionId", "pane" } }), error("SFTP not connected"));
    EXPECT_EQ(by_session("sftp_disconnect", "pane"), Json(true));
    EXPECT_EQ(by_session("sftp_detach", "pane"), ok);
}

TEST_F(SftpSessions, ConnectFailuresKeepTheirTexts)
{
    EXPECT_EQ(run("sftp_connect", login("pane", "wrong password")), error("Authentication failed"));
    EXPECT_EQ(run("sftp_list", { { "sessionId", "pane" } }), error("SFTP not connected"));
    // Only "local" is the local kind; anything else is key authentication.
    auto capital = login("pane");
    capital["authType"] = "Local";
    capital.erase("password");
    auto reply = run("sftp_connect", capital);
    EXPECT_TRUE(reply.contains("error")) << reply.dump();
}

TEST_F(SftpSessions, OwnConnectionsCloseTheirSockets)
{
    auto cycle = [this](int round) {
        if (round % 4 == 3) {
            EXPECT_EQ(run("sftp_connect", login("pane", "wrong password")), error("Authentication failed"));
            return;
        }
        EXPECT_EQ(run("sftp_connect", login("pane")), ok);
        EXPECT_EQ(by_session(round % 2 ? "sftp_detach" : "sftp_disconnect", "pane"), round % 2 ? ok : Json(true));
    };
    // Whatever the libraries open once for good.
    for (int round = 0; round < 4; ++round)
        cycle(round);
    auto const before = open_descriptor_count();
    for (int round = 0; round < 200; ++round)
        cycle(round);
    EXPECT_LE(open_descriptors_settling_at(before), before);
}

TEST_F(SftpSessions, KeySessionReadsFiles)
{
    auto key = m_home.home() / ".ssh" / "id_ed25519";
    fs::create_directories(key.parent_path());
    fs::copy_file(Sshd::key_file(TestKey::Ed25519), key);
    auto args = login("pane");
    args["username"] = key_user;
    args["authType"] = "key";
    args["privateKeyPath"] = key.string();
    args.erase("password");
    EXPECT_EQ(run("sftp_connect", args), ok);
    EXPECT_EQ(run("sftp_read_file", { { "sessionId", "pane" }, { "remotePath", "/etc/hostname" } }),
        Json({ { "content", read_file("/etc/hostname") } }));
}

TEST_F(SftpSessions, ALaterConnectReplacesTheEntry)
{
    auto path = root_only_file();
    EXPECT_EQ(run("sftp_connect", { { "sessionId", "pane" }, { "host", "nowhere.invalid" }, { "username", "u" }, { "authType", "local" } }), ok);
    EXPECT_EQ(run("sftp_read_file", { { "sessionId", "pane" }, { "remotePath", path } }), Json({ { "content", "only root" } }));
    EXPECT_EQ(run("sftp_connect", login("pane")), ok);
    EXPECT_EQ(run("sftp_read_file", { { "sessionId", "pane" }, { "remotePath", path } }), error("Permission denied: " + path));
}

TEST_F(SftpSessions, AttachUsesTheTerminalConnectionAndLeavesTheShellRunning)
{
    auto connected = call("ssh_connect", { { "args", login("pane") } });
    ASSERT_EQ(connected.value, ok) << connected.error;
    auto shell = start_shell("pane");
    auto type = [this](std::string const& text) {
        call("ssh_input", { { "args", { { "sessionId", "pane" }, { "data", text } } } });
    };
    ASSERT_TRUE(shell_answers(*shell, type, "before"));
    auto const logins = accepted_logins();

    EXPECT_EQ(by_session("sftp_attach", "pane"), ok);
    EXPECT_TRUE(run("sftp_list", { { "sessionId", "pane" }, { "remotePath", "/tmp" } }).contains("files"));
    EXPECT_EQ(accepted_logins(), logins);

    EXPECT_EQ(by_session("sftp_detach", "pane"), ok);
    EXPECT_EQ(run("sftp_list", { { "sessionId", "pane" } }), error("SFTP not connected"));
    EXPECT_TRUE(shell_answers(*shell, type, "detached"));

    EXPECT_EQ(by_session("sftp_attach", "pane"), ok);
    EXPECT_EQ(by_session("sftp_disconnect", "pane"), Json(true));
    EXPECT_TRUE(shell_answers(*shell, type, "disconnected"));
    EXPECT_EQ(accepted_logins(), logins);
}

TEST_F(SftpSessions, AttachNeedsAnSshSessionAndKeepsAnExistingEntry)
{
    EXPECT_EQ(by_session("sftp_attach", "nobody"), error("SSH not connected"));
    // An entry of any kind stands: attaching to it changes nothing.
    EXPECT_EQ(by_session("sftp_attach", remote_session), ok);
    EXPECT_EQ(by_session("sftp_attach", local_session), ok);

    auto local_shell = call("ssh_connect", { { "args", { { "sessionId", "here" }, { "host", "" }, { "username", "" }, { "authType", "local" } } } });
    ASSERT_EQ(local_shell.value, ok) << local_shell.error;
    EXPECT_EQ(by_session("sftp_attach", "here"), ok);
    auto path = root_only_file();
    EXPECT_EQ(run("sftp_read_file", { { "sessionId", "here" }, { "remotePath", path } }), Json({ { "content", "only root" } }));
}

TEST_F(SftpSessions, AttachStartsAnEndedSubsystemAnew)
{
    Sshd sshd;
    auto args = login("pane");
    args["port"] = sshd.port();
    ASSERT_EQ(call("ssh_connect", { { "args", args } }).value, ok);
    ASSERT_EQ(by_session("sftp_attach", "pane"), ok);
    Json const list { { "sessionId", "pane" }, { "remotePath", "/tmp" } };
    ASSERT_TRUE(run("sftp_list", list).contains("files"));
    sshd.signal_program("sftp-server", SIGKILL);
    Json listed;
    for (int i = 0; i < 100 && !listed.contains("error"); ++i)
        listed = run("sftp_list", list);
    ASSERT_TRUE(listed.contains("error")) << listed.dump();
    EXPECT_EQ(by_session("sftp_attach", "pane"), ok);
    EXPECT_TRUE(run("sftp_list", list).contains("files"));
}

TEST_F(SftpSessions, UndecodableArgumentsRejectTheCall)
{
    auto args = login("pane");
    args["port"] = 70000;
    auto outcome = call("sftp_connect", { { "args", args } });
    EXPECT_FALSE(outcome.resolved);
    EXPECT_EQ(outcome.error, "invalid args `args` for command `sftp_connect`: invalid value: integer `70000`, expected u16");
    outcome = call("sftp_attach", Json::object());
    EXPECT_FALSE(outcome.resolved);
    EXPECT_EQ(outcome.error, "invalid args `sessionId` for command `sftp_attach`: command sftp_attach missing required key sessionId");
}

TEST_F(SftpSessions, RequestsBehindAStoppedServerEndAtDisconnect)
{
    Sshd sshd;
    auto args = login("pane");
    args["port"] = sshd.port();
    ASSERT_EQ(run("sftp_connect", args), ok);
    auto const local = m_home.home() / "big";
    write_file(local, "");
    fs::resize_file(local, std::uintmax_t(1) << 30);
    auto const remote = "/tmp/vt-stopped-upload-" + std::to_string(::getpid());
    std::vector<std::future<Outcome>> replies;
    auto start = [&](std::string const& command, Json const& command_args) {
        std::promise<Outcome> promise;
        replies.push_back(promise.get_future());
        m_dispatcher->handle(ipc::Invocation { command, Json { { "args", command_args } }.dump(), m_page, std::make_unique<PromiseReply>(std::move(promise)) });
    };
    start("sftp_upload", { { "sessionId", "pane" }, { "localPath", local.string() }, { "remotePath", remote }, { "transferId", "up-1" } });
    ASSERT_TRUE(m_page->wait_for("sftp:progress", std::chrono::seconds(20)));
    // The server takes no more: the channel's window closes and the client's queue fills.
    sshd.signal_program("sftp-server", SIGSTOP);
    for (int i = 0; i < 80; ++i)
        start("sftp_list", { { "sessionId", "pane" }, { "remotePath", "/tmp" } });
    EXPECT_EQ(by_session("sftp_disconnect", "pane"), Json(true));
    std::size_t answered = 0;
    for (auto& reply : replies) {
        if (reply.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            continue;
        auto outcome = reply.get();
        EXPECT_TRUE(outcome.resolved && outcome.value.contains("error")) << outcome.value.dump();
        ++answered;
    }
    EXPECT_EQ(answered, replies.size());
    sshd.signal_program("sftp-server", SIGCONT);
    fs::remove(remote);
}

// A transfer holds its own client: removing the entry closes it under the transfer.
TEST_F(SftpSessions, DetachEndsATransferUnderWay)
{
    add_scripted_session("slow", { "slow", std::to_string(4 * 1048576), "20" });
    std::promise<Outcome> promise;
    auto reply = promise.get_future();
    m_dispatcher->handle(ipc::Invocation { "sftp_download",
        Json { { "args", { { "sessionId", "slow" }, { "remotePath", "/srv/f" }, { "localPath", (m_home.home() / "f").string() }, { "transferId", "dl-1" } } } }
            .dump(),
        m_page, std::make_unique<PromiseReply>(std::move(promise)) });
    ASSERT_TRUE(m_page->wait_for("sftp:progress", std::chrono::seconds(10)));
    EXPECT_EQ(by_session("sftp_detach", "slow"), ok);
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(reply.get().value, error("SFTP session closed"));
    EXPECT_EQ(progress_events().back()["done"], true);
    EXPECT_FALSE(fs::exists(m_home.home() / "f"));
}

}
}
