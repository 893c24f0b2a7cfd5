// Uploads over a real sshd whose sftp-server is stopped while they are under way: on one channel,
// or on both channels of a large upload.

#include "run_task.h"

#include "sftp/sftp_over_ssh.h"
#include "sftp/upload.h"
#include "ssh/connect_and_authenticate.h"
#include "support/sshd_fixture.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The upload's progress is not what these tests look at.
class IgnoredProgress final : public vantrel::sftp::TransferProgress {
public:
    void report(std::uint64_t, std::uint64_t) override { }
    void finish(std::uint64_t, std::uint64_t) override { }
};

}

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr auto request_limit = std::chrono::seconds(6);

asio::awaitable<Result<std::shared_ptr<ssh::Connection>>> connect_to(Sshd const& sshd)
{
    ssh::ConnectRequest request { .host = sshd.host(), .port = sshd.port(), .username = password_user, .auth = ssh::AuthKind::Password,
        .password = user_password };
    co_return co_await ssh::connect_and_authenticate(std::move(request));
}

// What the server has written of the file: its length, and the bytes it holds (a file written
// by two channels at once has a hole between the halves).
struct Written {
    std::uint64_t length { 0 };
    std::uint64_t held { 0 };
};

Written written_of(fs::path const& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return {};
    return { static_cast<std::uint64_t>(status.st_size), static_cast<std::uint64_t>(status.st_blocks) * 512 };
}

// However many requests each stage of the upload still has to make (a close after the failed
// writes, the other channel's close), the upload ends within one request limit of the stop.
TEST(StoppedSftpServer, AnUploadEndsWithinOneRequestLimit)
{
    constexpr std::uint64_t size = std::uint64_t(1) << 30;
    struct Case {
        char const* what;
        int max_sessions;
        // Stopped once the server has written this much.
        bool (*under_way)(Written const&);
    } const cases[] = {
        { "one channel", 1, [](Written const& written) { return written.length > 0; } },
        // The second half has begun while the first is still going.
        { "both channels", 100, [](Written const& written) { return written.length > size / 2 && written.held < size / 2; } },
    };
    TempHome home;
    auto const local = home.home() / "large.bin";
    { std::ofstream(local, std::ios::binary); }
    fs::resize_file(local, size);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        SshdOptions options;
        options.max_sessions = c.max_sessions;
        Sshd sshd(options);
        auto connection = run_task(connect_to(sshd));
        ASSERT_TRUE(connection) << connection.error();
        sftp::SftpClient::Options const limit { request_limit };
        auto client = run_task(sftp::start_sftp_over_ssh(*connection.value(), limit));
        ASSERT_TRUE(client) << client.error();

        // Held by reference while the upload runs.
        std::string const remote = "/tmp/vt-stopped-" + std::to_string(c.max_sessions) + "-" + std::to_string(::getpid());
        IgnoredProgress progress;
        sftp::UploadCounter counter { size };
        auto upload = start_task(sftp::upload_path(*client.value(), sftp::sftp_opener_over_ssh(connection.value(), limit), local,
            remote, progress, counter));
        while (!c.under_way(written_of(remote)) && !upload.ready_within(std::chrono::milliseconds(1))) {
        }
        ASSERT_FALSE(upload.ready_within(std::chrono::milliseconds(0))) << "the upload ended before the stop";
        sshd.signal_program("sftp-server", SIGSTOP);

        // Each stage waiting a limit of its own took two limits or three.
        EXPECT_TRUE(upload.ready_within(request_limit * 3 / 2));
        auto const outcome = upload.get();
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), "No reply from the SFTP server within 6 seconds");
        sshd.signal_program("sftp-server", SIGCONT);
        run_task(client.value()->close());
        fs::remove(remote);
    }
}

}
}
