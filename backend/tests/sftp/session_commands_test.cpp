/*
 * Drives the SFTP session and transfer commands through the dispatcher, mostly against a real SSH
 * server on this machine. Sessions are made by their own login or attached to a terminal's
 * connection, used, and then detached or disconnected. Because server and test share one file
 * system, a test can prepare or check remote files directly. Tests that stop or kill server
 * processes, or need special options, start a server of their own; the others share one. Transfers
 * that must be disturbed midway are started without waiting, and their replies are collected
 * through futures.
 */
#include "command_fixture.h"

#include "commands/ssh_commands.h"
#include "support/open_descriptors.h"
#include "support/sshd_fixture.h"

#include "sftp/local_file_system.h"

#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <future>
#include <limits>

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

class SftpSessions : public SftpCommandTest {
protected:
    // Adds the terminal's commands to the same dispatcher, so that a test can open an SSH session
    // and attach SFTP to it.
    SftpSessions() { commands::register_ssh_commands(*m_dispatcher); }

    Json login(std::string const& session_id, std::string const& password = user_password) const
    {
        auto& sshd = Sshd::shared();
        return { { "sessionId", session_id }, { "host", sshd.host() }, { "port", sshd.port() }, { "username", password_user },
            { "authType", "password" }, { "password", password } };
    }

    // Expects the call to resolve even when the command fails: an error such as "SSH not
    // connected" arrives as an ordinary value, which the caller compares. Only a rejected call
    // fails here.
    Json by_session(std::string const& command, std::string const& session_id)
    {
        auto outcome = call(command, { { "sessionId", session_id } });
        EXPECT_TRUE(outcome.resolved) << outcome.error;
        return outcome.value;
    }

    // How often the server has logged `line` so far.
    static std::size_t logged(Sshd const& sshd, std::string const& line)
    {
        // Counts from the start of the log, so tests on the shared server must compare two
        // readings instead of expecting a fixed number.
        auto log = read_file(sshd.log_file());
        std::size_t count = 0;
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++count;
        return count;
    }

    // How many logins the server has accepted so far.
    static std::size_t accepted_logins() { return logged(Sshd::shared(), "Accepted "); }
    // How many SFTP subsystems the server has started so far (logged from LogLevel VERBOSE on).
    static std::size_t sftp_subsystems(Sshd const& sshd) { return logged(sshd, "Starting session: subsystem 'sftp'"); }

    // The staged files of downloads in `folder`: none once a download has ended either way.
    static std::size_t staged_parts_in(fs::path const& folder)
    {
        std::size_t count = 0;
        for (auto const& entry : fs::directory_iterator(folder))
            count += entry.path().filename().string().ends_with(".part");
        return count;
    }

    // A path in the server's /tmp that this test process alone uses.
    static std::string remote_temp_path(std::string const& name) { return "/tmp/vt-" + name + "-" + std::to_string(::getpid()); }

    // A file in the server's /tmp that the remote user may read.
    static std::string readable_remote_file(std::string const& name, std::string const& content)
    {
        auto path = remote_temp_path(name);
        write_file(path, content);
        // Sets the mode outright, whatever the umask left, since the test writes the file as root
        // and another user has to read it.
        chmod(path.c_str(), 0644);
        return path;
    }

    // A root-only file: the local file system reads it, the remote user may not.
    std::string root_only_file()
    {
        // Shows which side served a request: reading it works through the local file system, while
        // the remote user gets "Permission denied".
        auto path = m_home.home() / "root-only";
        write_file(path, "only root");
        chmod(path.c_str(), 0600);
        return path.string();
    }

    std::shared_ptr<RecordingChannel> start_shell(std::string const& session_id)
    {
        auto channel = std::make_shared<RecordingChannel>();
        // The channel has to be known to the page under id 1 before the call, because the
        // arguments name it by that number only.
        m_page->add_channel(1, channel);
        auto outcome = call("ssh_shell", { { "args", { { "sessionId", session_id } } }, { "onData", { { "__channel__", 1 } } } });
        EXPECT_EQ(outcome.value, ok) << outcome.error;
        return channel;
    }

    // Types a command into the shell and waits for what it prints.
    static bool shell_answers(RecordingChannel& channel, std::function<void(std::string const&)> const& type, std::string const& marker)
    {
        // The terminal may echo the typed line, which holds `$((40+2))` and not its result. For
        // the marker `before`, only a shell that ran the command prints `before-42`.
        type("echo " + marker + "-$((40+2))\n");
        std::string text;
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (text.find(marker + "-42") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            channel.wait_for_message(std::chrono::milliseconds(50));
            // Output may arrive cut at any point, so the pieces are joined before the marker is
            // looked for again.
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
    // Ending a session that is already gone is no failure: a second disconnect still answers true,
    // and a detach is fine as well.
    EXPECT_EQ(by_session("sftp_disconnect", "pane"), Json(true));
    EXPECT_EQ(by_session("sftp_detach", "pane"), ok);
}

TEST_F(SftpSessions, ConnectFailuresKeepTheirTexts)
{
    EXPECT_EQ(run("sftp_connect", login("pane", "wrong password")), error("Authentication failed"));
    // A refused login must leave no entry behind, so the next command finds nothing under this id.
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
        // Rounds repeat in fours: 0 and 2 disconnect, 1 detaches, and 3 is a refused login. The
        // four rounds before the first count therefore take each way of ending once, and the 200
        // after it hold 100 disconnects, 50 detaches and 50 refusals.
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
    // Over this many rounds, even a descriptor left open by only one of the ways would add up to
    // at least 50.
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
    // Without the password, only the key can log the user in.
    args.erase("password");
    EXPECT_EQ(run("sftp_connect", args), ok);
    // The server runs on this machine, so the file read directly is the expected content.
    EXPECT_EQ(run("sftp_read_file", { { "sessionId", "pane" }, { "remotePath", "/etc/hostname" } }),
        Json({ { "content", read_file("/etc/hostname") } }));
}

TEST_F(SftpSessions, ALaterConnectReplacesTheEntry)
{
    auto path = root_only_file();
    // The host cannot be resolved, as `.invalid` is a reserved name: a local session has to
    // succeed without contacting it.
    EXPECT_EQ(run("sftp_connect", { { "sessionId", "pane" }, { "host", "nowhere.invalid" }, { "username", "u" }, { "authType", "local" } }), ok);
    EXPECT_EQ(run("sftp_read_file", { { "sessionId", "pane" }, { "remotePath", path } }), Json({ { "content", "only root" } }));
    EXPECT_EQ(run("sftp_connect", login("pane")), ok);
    // The same id and path now give the remote user's refusal, which proves that the second
    // connect took the place of the local entry.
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
    // Read after the terminal's own login, so an unchanged number later means that attaching did
    // not log in again.
    auto const logins = accepted_logins();

    EXPECT_EQ(by_session("sftp_attach", "pane"), ok);
    EXPECT_TRUE(run("sftp_list", { { "sessionId", "pane" }, { "remotePath", "/tmp" } }).contains("files"));
    EXPECT_EQ(accepted_logins(), logins);

    EXPECT_EQ(by_session("sftp_detach", "pane"), ok);
    EXPECT_EQ(run("sftp_list", { { "sessionId", "pane" } }), error("SFTP not connected"));
    EXPECT_TRUE(shell_answers(*shell, type, "detached"));

    EXPECT_EQ(by_session("sftp_attach", "pane"), ok);
    // Disconnecting an attached session must spare the terminal's connection just as detaching
    // does; the shell is asked again after each.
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
    // Attaching to a local terminal gives a local file session, which reading the root-only file
    // confirms.
    EXPECT_EQ(by_session("sftp_attach", "here"), ok);
    auto path = root_only_file();
    EXPECT_EQ(run("sftp_read_file", { { "sessionId", "here" }, { "remotePath", path } }), Json({ { "content", "only root" } }));
}

TEST_F(SftpSessions, AttachStartsAnEndedSubsystemAnew)
{
    // Its own server, because the signal below would otherwise hit SFTP processes that other
    // sessions use.
    Sshd sshd;
    auto args = login("pane");
    args["port"] = sshd.port();
    ASSERT_EQ(call("ssh_connect", { { "args", args } }).value, ok);
    ASSERT_EQ(by_session("sftp_attach", "pane"), ok);
    Json const list { { "sessionId", "pane" }, { "remotePath", "/tmp" } };
    ASSERT_TRUE(run("sftp_list", list).contains("files"));
    sshd.signal_program("sftp-server", SIGKILL);
    Json listed;
    // The client may not have noticed the killed process yet, so a listing can still be answered;
    // it is repeated, at most 100 times, until one fails.
    for (int i = 0; i < 100 && !listed.contains("error"); ++i)
        listed = run("sftp_list", list);
    ASSERT_TRUE(listed.contains("error")) << listed.dump();
    // The entry still exists but its subsystem is dead. Here attaching must not leave the entry as
    // it was, and the next listing has to work.
    EXPECT_EQ(by_session("sftp_attach", "pane"), ok);
    EXPECT_TRUE(run("sftp_list", list).contains("files"));
}

TEST_F(SftpSessions, UndecodableArgumentsRejectTheCall)
{
    auto args = login("pane");
    // A port is a 16-bit number and ends at 65535. Arguments that cannot be decoded reject the
    // call itself, unlike a failed login, which resolves with an error value.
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
    // Growing an empty file to 1 GiB gives a long upload without writing that much data first.
    fs::resize_file(local, std::uintmax_t(1) << 30);
    auto const remote = remote_temp_path("stopped-upload");
    std::vector<std::future<Outcome>> replies;
    // Sends a command and returns at once. The future is taken before the promise moves into the
    // reply, and `replies` keeps it for the check at the end.
    auto start = [&](std::string const& command, Json const& command_args) {
        std::promise<Outcome> promise;
        replies.push_back(promise.get_future());
        m_dispatcher->handle(ipc::Invocation { command, Json { { "args", command_args } }.dump(), m_page, std::make_unique<PromiseReply>(std::move(promise)) });
    };
    start("sftp_upload", { { "sessionId", "pane" }, { "localPath", local.string() }, { "remotePath", remote }, { "transferId", "up-1" } });
    // Progress shows that the upload is really under way; stopping the server earlier would test a
    // different state.
    ASSERT_TRUE(m_page->wait_for("sftp:progress", std::chrono::seconds(20)));
    // The server takes no more: the channel's window closes and the client's queue fills.
    sshd.signal_program("sftp-server", SIGSTOP);
    for (int i = 0; i < 80; ++i)
        start("sftp_list", { { "sessionId", "pane" }, { "remotePath", "/tmp" } });
    // Has to come back although the server process is stopped and can confirm nothing.
    EXPECT_EQ(by_session("sftp_disconnect", "pane"), Json(true));
    std::size_t answered = 0;
    for (auto& reply : replies) {
        // A reply that never comes is skipped, not waited for without end. It then shows as a
        // difference between `answered` and the 81 requests sent, one upload and 80 listings.
        if (reply.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            continue;
        auto outcome = reply.get();
        EXPECT_TRUE(outcome.resolved && outcome.value.contains("error")) << outcome.value.dump();
        ++answered;
    }
    EXPECT_EQ(answered, replies.size());
    // Lets the stopped process run again so that it can end.
    sshd.signal_program("sftp-server", SIGCONT);
    fs::remove(remote);
}

// Large files go up over a second channel of the session's connection as well, half over each,
// whether the session made its connection or uses a terminal's; a server that allows only one
// channel gets them over the one. Either way they arrive whole over a longer file.
TEST_F(SftpSessions, LargeFilesArriveWholeOverTwoChannelsOrOne)
{
    struct Case {
        char const* session;
        int max_sessions;
        // Counts the session's first channel too. That one is open before the upload starts, so
        // the log should gain `channels - 1` subsystem lines: one more with two channels, none
        // where the server allows a single one.
        std::size_t channels;
    } const cases[] = {
        { "connect", 100, 2 },
        { "attach", 100, 2 },
        { "connect", 1, 1 },
    };
    // The size is 67208867 bytes, an odd number, so the file cannot split into two equal halves
    // and its end falls on no round boundary.
    auto const content = pattern_bytes(64 * 1048576 + 100003);
    write_file(m_home.home() / "large.bin", content);
    for (auto const& c : cases) {
        SshdOptions options;
        options.max_sessions = c.max_sessions;
        options.log_level = "VERBOSE";
        Sshd sshd(options);
        auto args = login(c.session);
        args["port"] = sshd.port();
        if (c.session == std::string("attach")) {
            ASSERT_EQ(call("ssh_connect", { { "args", args } }).value, ok);
            ASSERT_EQ(by_session("sftp_attach", c.session), ok);
        } else {
            ASSERT_EQ(run("sftp_connect", args), ok);
        }
        // Two cases share the session name `connect`, so the channel limit is part of the name to
        // keep their targets apart.
        auto const target = remote_temp_path(std::string("large-") + c.session + "-" + std::to_string(c.max_sessions));
        // The old file is 4096 bytes longer than the new content; any tail left from it would make
        // the comparison fail.
        write_file(target, std::string(content.size() + 4096, 'x'));
        // The test created the file as root, so it must be given to the remote user before that
        // user can write over it.
        auto const* user = getpwnam(password_user);
        ASSERT_TRUE(user && chown(target.c_str(), user->pw_uid, user->pw_gid) == 0);
        auto const subsystems = sftp_subsystems(sshd);
        EXPECT_EQ(run("sftp_upload", { { "sessionId", c.session }, { "localPath", (m_home.home() / "large.bin").string() }, { "remotePath", target } }), ok)
            << c.session;
        EXPECT_TRUE(read_file(target) == content) << c.session << " " << c.max_sessions;
        EXPECT_EQ(sftp_subsystems(sshd) - subsystems, c.channels - 1) << c.session << " " << c.max_sessions;
        EXPECT_EQ(by_session("sftp_disconnect", c.session), Json(true));
        fs::remove(target);
    }
}

// A second channel whose SFTP server never answers does not hold a large upload: the first
// channel sends the second half itself once it is done with the first.
TEST_F(SftpSessions, ALargeUploadGoesOnWithoutASecondChannelThatNeverAnswers)
{
    auto const first_started = remote_temp_path("first-sftp-server");
    auto const server = remote_temp_path("sftp-server-once");
    // `mkdir` succeeds only for the first process to try it, so the first start becomes the real
    // SFTP server. Later starts find the directory there and become a `cat` that reads its input
    // and never answers.
    write_file(server, "#!/bin/sh\nmkdir " + first_started + " 2>/dev/null && exec /usr/lib/openssh/sftp-server\nexec cat >/dev/null\n");
    ASSERT_EQ(chmod(server.c_str(), 0755), 0);
    SshdOptions options;
    options.sftp_server = server;
    options.log_level = "VERBOSE";
    Sshd sshd(options);
    auto args = login("pane");
    args["port"] = sshd.port();
    // This uses up the one start that gets the real server, so the upload's extra channel meets
    // the mute one.
    ASSERT_EQ(run("sftp_connect", args), ok);
    auto const content = pattern_bytes(64 * 1048576 + 1);
    write_file(m_home.home() / "large.bin", content);
    auto const target = remote_temp_path("large-beside-a-mute-channel");
    // Well within the request time-out that the mute channel's opening waits for.
    auto const uploaded = call_command(*m_dispatcher, "sftp_upload",
        { { "args", { { "sessionId", "pane" }, { "localPath", (m_home.home() / "large.bin").string() }, { "remotePath", target } } } }, m_page,
        std::chrono::seconds(30));
    EXPECT_EQ(uploaded.value, ok) << uploaded.error;
    EXPECT_TRUE(read_file(target) == content);
    // Proves that the second channel was in fact asked for; an upload that used just one would
    // pass the checks above as well.
    EXPECT_EQ(sftp_subsystems(sshd), 2u);
    EXPECT_EQ(by_session("sftp_disconnect", "pane"), Json(true));
    fs::remove(target);
    fs::remove(server);
    fs::remove(first_started);
}

// A large upload whose server ends half way fails, and leaves no half of it waiting.
TEST_F(SftpSessions, ALargeUploadWhoseServerEndsFails)
{
    Sshd sshd;
    auto args = login("pane");
    args["port"] = sshd.port();
    ASSERT_EQ(run("sftp_connect", args), ok);
    write_file(m_home.home() / "large.bin", pattern_bytes(64 * 1048576 + 1));
    auto const target = remote_temp_path("large-ended");
    // The command is sent without waiting for it, because the server has to be ended while the
    // upload is still running.
    std::promise<Outcome> promise;
    auto reply = promise.get_future();
    m_dispatcher->handle(ipc::Invocation { "sftp_upload",
        Json { { "args", { { "sessionId", "pane" }, { "localPath", (m_home.home() / "large.bin").string() }, { "remotePath", target } } } }
            .dump(),
        m_page, std::make_unique<PromiseReply>(std::move(promise)) });
    // Stopped before the upload can have been confirmed, then ended.
    while (!fs::exists(target) && reply.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    }
    sshd.signal_program("sftp-server", SIGSTOP);
    sshd.signal_program("sftp-server", SIGKILL);
    // Checked before `get`, which would block for ever on an upload that never replies.
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto const outcome = reply.get();
    EXPECT_TRUE(outcome.value.contains("error")) << outcome.value.dump();
    fs::remove(target);
}

// A download of many flush steps from the real server lands byte for byte over a longer local
// file, renamed into place by the time it is reported done, with nothing staged left.
TEST_F(SftpSessions, ALargeDownloadReplacesTheLocalFileWhole)
{
    ASSERT_EQ(run("sftp_connect", login("pane")), ok);
    auto const content = pattern_bytes(40 * 1048576 + 100003);
    auto const remote = readable_remote_file("large-download", content);
    auto const local = m_home.home() / "large.bin";
    // Longer than the download by 4096 bytes, so the result matches only if nothing of the old
    // file remains.
    write_file(local, std::string(content.size() + 4096, 'x'));
    EXPECT_EQ(run("sftp_download", { { "sessionId", "pane" }, { "remotePath", remote }, { "localPath", local.string() }, { "transferId", "dl-1" } }),
        ok);
    EXPECT_TRUE(read_file(local) == content);
    EXPECT_EQ(staged_parts_in(m_home.home()), 0u);
    auto const events = progress_events("pane");
    // The first and last events are checked separately, so there must be at least two: one at zero
    // bytes and one with the full size.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front()["transferred"], 0);
    EXPECT_EQ(events.back()["transferred"], content.size());
    EXPECT_EQ(events.back()["total"], content.size());
    EXPECT_EQ(events.back()["done"], true);
    EXPECT_EQ(by_session("sftp_disconnect", "pane"), Json(true));
    fs::remove(remote);
}

// A disk that refuses a large download midway (here: files may grow to 12 MiB only, past a
// flush step) fails it with the disk's text, leaves the local file as it was and nothing staged;
// the same download on a disk with room then lands byte for byte.
TEST_F(SftpSessions, ADownloadTheDiskRefusesMidwayLeavesTheLocalFileAsItWas)
{
    ASSERT_EQ(run("sftp_connect", login("pane")), ok);
    auto const content = pattern_bytes(24 * 1048576 + 4099);
    auto const remote = readable_remote_file("refused-download", content);
    auto const local = m_home.home() / "refused.bin";
    write_file(local, "the earlier copy");
    Json const args { { "sessionId", "pane" }, { "remotePath", remote }, { "localPath", local.string() }, { "transferId", "dl-1" } };

    // By default this signal ends the process when a write passes the size limit. Ignored, the
    // write fails with `EFBIG`, which the download can report.
    auto const file_size_signal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit original {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    // The limit holds for the whole process, so the 24 MiB remote file had to be written before
    // it. Only the soft limit drops; keeping the hard one lets the old value be set again.
    rlimit const limit { 12 * 1048576, original.rlim_max };
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The reply is kept and checked only after limit and signal are restored, so a failing check
    // cannot leave them changed for later tests.
    auto const refused = run("sftp_download", args);
    ::setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, file_size_signal);
    EXPECT_EQ(refused, error(sftp::os_error_text(EFBIG)));
    EXPECT_EQ(read_file(local), "the earlier copy");
    EXPECT_EQ(staged_parts_in(m_home.home()), 0u);
    // A failed transfer must still end its progress with `done`, or a listener would wait for it
    // for ever.
    EXPECT_EQ(progress_events("pane").back()["done"], true);

    EXPECT_EQ(run("sftp_download", args), ok);
    EXPECT_TRUE(read_file(local) == content);
    EXPECT_EQ(staged_parts_in(m_home.home()), 0u);
    EXPECT_EQ(by_session("sftp_disconnect", "pane"), Json(true));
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
    // Waits until the transfer has begun, so that the detach meets it midway and not before its
    // start.
    ASSERT_TRUE(m_page->wait_for("sftp:progress", std::chrono::seconds(10)));
    EXPECT_EQ(by_session("sftp_detach", "slow"), ok);
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(reply.get().value, error("SFTP session closed"));
    EXPECT_EQ(progress_events().back()["done"], true);
    // There was no local file before, so a download that was cut off must not leave one under the
    // final name.
    EXPECT_FALSE(fs::exists(m_home.home() / "f"));
    EXPECT_EQ(staged_parts_in(m_home.home()), 0u);
}

}
}
