/*
 * Drives one SFTP client against two kinds of peer process: a real sftp-server, and a Python
 * script whose first argument picks how it misbehaves. The client's coroutines are either run to
 * their end with run_task, or started with start_task and collected later, which lets a test keep
 * many requests open or act on the session while one waits. Failures are checked down to their
 * exact text, so a change of wording in the client shows up here.
 */
#include "process_stream.h"
#include "run_task.h"
#include "sftp_peers.h"

#include "sftp/sftp_client.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

namespace vantrel::testing {
namespace {

using sftp::SftpClient;

void write_file(std::string const& path, std::string const& content)
{
    // The temporary stream is closed at the end of the statement, so the content has left the
    // stream's buffer before a server is asked about the file.
    std::ofstream(path, std::ios::binary) << content;
}

TEST(SftpClient, NegotiatesVersionAndReadsOpenSshLimits)
{
    auto client = start_sftp_server();
    for (auto name : { "limits@openssh.com", "hardlink@openssh.com", "fsync@openssh.com", "statvfs@openssh.com",
             "posix-rename@openssh.com" })
        EXPECT_TRUE(client->has_extension(name)) << name;
    // Both lengths must come from the server's answer: 261120 is 255 * 1024, well above the 32768
    // that the next test expects from a peer without the limits extension.
    EXPECT_EQ(client->read_length(), 261120u);
    EXPECT_EQ(client->write_length(), 261120u);
}

TEST(SftpClient, ServerWithoutLimitsGetsTheDefaultLengths)
{
    // The silent peer does answer the handshake, or start_client would throw, but it announces no
    // limits extension.
    auto client = start_scripted_peer({ "silent" });
    EXPECT_FALSE(client->has_extension("limits@openssh.com"));
    EXPECT_EQ(client->read_length(), 32768u);
}

TEST(SftpClient, StatusFailuresReadAsNameColonServerMessage)
{
    ServerFolder folder;
    write_file(folder / "secret", "x");
    // The file is made after the folder was handed over, so in a root run it belongs to root, and
    // mode 0600 shuts out the server's user.
    chmod((folder / "secret").c_str(), 0600);
    auto client = start_sftp_server();

    auto missing = run_task(client->stat(folder / "missing"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file: No such file");

    if (!server_user())
        GTEST_SKIP() << "permission checks need a server that is not root";
    auto refused = run_task(client->open(folder / "secret", sftp::open_flags::read));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Permission denied: Permission denied");

    // 4 is the protocol's general failure code. The scripted message differs from the name of the
    // code, which shows that the part after the colon comes from the server.
    auto custom = start_scripted_peer({ "status", "4", "quota exceeded on /srv" });
    auto failure = run_task(custom->mkdir("/x"));
    ASSERT_FALSE(failure);
    EXPECT_EQ(failure.error(), "Failure: quota exceeded on /srv");
}

// Many tasks share one client; every reply must reach the request it answers.
TEST(SftpClient, ManyRequestsInFlightArePairedWithTheirReplies)
{
    ServerFolder folder;
    constexpr int files = 200;
    // File i holds i bytes, so a size tells which file a reply is about: the reply for f7 handed
    // to the request for f8 would show as 7 instead of 8.
    for (int i = 0; i < files; ++i)
        write_file(folder / ("f" + std::to_string(i)), std::string(i, 'a'));
    auto client = start_sftp_server();

    std::vector<RunningTask<Result<sftp::FileAttributes>>> stats;
    // Started without waiting for the one before. With run_task the requests would go out one
    // after another and could not be mixed up.
    for (int i = 0; i < files; ++i)
        stats.push_back(start_task(client->stat(folder / ("f" + std::to_string(i)))));
    for (int i = 0; i < files; ++i) {
        auto attributes = stats[i].get();
        ASSERT_TRUE(attributes) << attributes.error();
        EXPECT_EQ(attributes.value().size, std::uint64_t(i));
    }
}

TEST(SftpClient, ListsAFolderOverSeveralReaddirReplies)
{
    ServerFolder folder;
    constexpr int files = 1500;
    for (int i = 0; i < files; ++i)
        write_file(folder / ("entry-" + std::to_string(i)), "");
    auto log = std::make_shared<RequestLog>();
    auto client = start_sftp_server(log);

    auto entries = run_task(client->list_directory(folder.path().string()));
    ASSERT_TRUE(entries) << entries.error();
    EXPECT_EQ(entries.value().size(), std::size_t(files));
    for (auto const& entry : entries.value())
        EXPECT_TRUE(entry.name != "." && entry.name != "..");
    // A folder that fits into one reply takes two requests, one for the names and one answered by
    // end of file. More than two means that the names came in several batches.
    EXPECT_GT(log->count(sftp::MessageType::Readdir), 2u);
    EXPECT_EQ(log->count(sftp::MessageType::Close), 1u);
}

TEST(SftpClient, RequestWithoutReplyFailsAfterTheTimeOut)
{
    auto client = start_scripted_peer({ "silent" }, SftpClient::Options { std::chrono::seconds(1) });
    auto outcome = run_task(client->stat("/anything"));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "No reply from the SFTP server within 1 seconds");
}

TEST(SftpClient, RequestsWaitingForRoomFailAfterTheTimeOut)
{
    // Long enough for the peer to start on a busy machine: the start has the same limit.
    auto client = start_scripted_peer({ "stalled" }, SftpClient::Options { std::chrono::seconds(5) });
    // Far more than the pipe and the client's queue hold, so that most wait for room.
    std::vector<RunningTask<Result<sftp::FileAttributes>>> requests;
    // Each path is a little over 8 KiB, so the 200 requests come to more than 1.6 MB.
    for (int i = 0; i < 200; ++i)
        requests.push_back(start_task(client->stat("/" + std::string(8192, 'a') + std::to_string(i))));
    for (auto& request : requests) {
        ASSERT_TRUE(request.ready_within(std::chrono::seconds(15)));
        auto outcome = request.get();
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), "No reply from the SFTP server within 5 seconds");
    }
}

TEST(SftpClient, ServerThatNeverSendsVersionFailsTheStart)
{
    // Spawned by hand because start_scripted_peer throws when the start fails, and here the failed
    // result itself is checked.
    auto stream = ProcessStream::spawn({ "/usr/bin/python3", scripted_peer_path().string(), "mute" }, std::nullopt);
    auto client = run_task(SftpClient::start(std::move(stream), SftpClient::Options { std::chrono::seconds(1) }));
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error(), "No reply from the SFTP server within 1 seconds");
}

// The process ends while a start waits for the server's first reply: the runtime's shutdown
// destroys the waiting start, and its session must end without touching the reply it waited for.
TEST(SftpClient, AStartStillWaitingWhenTheProcessEndsLetsItExitCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A crash during the clean-up of std::exit would end the child by a signal instead of code 0.
    // The empty pattern accepts whatever the child prints.
    EXPECT_EXIT(
        {
            auto stream = ProcessStream::spawn({ "/usr/bin/python3", scripted_peer_path().string(), "mute" }, std::nullopt);
            auto waiting = start_task(SftpClient::start(std::move(stream)));
            // Ample for the INIT to go out and the start to wait; were it not, the case would pass without proving anything.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SftpClient, RequestsFailOnceTheSessionIsClosed)
{
    auto client = start_scripted_peer({ "silent" });
    auto waiting = start_task(client->stat("/x"));
    run_task(client->close());
    auto pending = waiting.get();
    ASSERT_FALSE(pending);
    EXPECT_EQ(pending.error(), "SFTP session closed");
    auto later = run_task(client->stat("/x"));
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error(), "SFTP session closed");
}

TEST(SftpClient, ServerThatExitsFailsWhatIsUnderWay)
{
    auto stream = ProcessStream::spawn({ "/usr/bin/python3", scripted_peer_path().string(), "silent" }, std::nullopt);
    // Read before the stream is moved into the client, after which the test no longer holds it.
    auto pid = stream->pid();
    auto client = run_task(SftpClient::start(std::move(stream)));
    ASSERT_TRUE(client);
    auto waiting = start_task(client.value()->stat("/x"));
    kill(pid, SIGKILL);
    auto outcome = waiting.get();
    ASSERT_FALSE(outcome);
    // The end of the stream, or the refused write when the request had not left yet.
    EXPECT_TRUE(outcome.error() == "The SFTP server ended the session" || outcome.error() == "Broken pipe") << outcome.error();
    auto later = run_task(client.value()->stat("/x"));
    ASSERT_FALSE(later);
    // The session keeps the reason for its end: a later stat fails with the same text as the one
    // that was under way.
    EXPECT_EQ(later.error(), outcome.error());
}

}
}
