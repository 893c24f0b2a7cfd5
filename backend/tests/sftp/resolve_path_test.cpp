/*
 * Asks `sftp_resolve_path` where paths really lead and compares whole replies. The parameterised
 * tests run once with the remote session and once with the local one, so both must give the same
 * answers. The last test looks at the mark that private local paths carry, which a remote path
 * must not have.
 */
#include "command_fixture.h"

#include "sftp/path_resolution.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

class ResolvePath : public SftpCommandTest, public ::testing::WithParamInterface<char const*> {
protected:
    Json resolve(std::string const& path) { return run("sftp_resolve_path", { { "sessionId", GetParam() }, { "remotePath", path } }); }
    // Only the folder is made canonical, since it may itself lie behind a link. `name` is appended
    // as it stands, so callers give the form they expect after links are followed.
    std::string real(std::string const& name = "") const { return (fs::canonical(m_folder.path()) / name).string(); }
};

INSTANTIATE_TEST_SUITE_P(Branches, ResolvePath, ::testing::Values(remote_session, local_session),
    [](auto const& info) { return std::string(info.param); });

TEST_P(ResolvePath, FollowsLinksAndKeepsWhatDoesNotExistYet)
{
    fs::create_directory(m_folder / "share");
    write_file(m_folder / "share/file", "x");
    fs::create_directory(m_folder / "outside");
    // The link leads out of `share` to its sibling, so a path followed through it must come back
    // under `outside`.
    fs::create_directory_symlink(m_folder / "outside", m_folder / "share/way-out");
    m_folder.hand_over();

    EXPECT_EQ(resolve(m_folder / "share/file"), Json({ { "path", real("share/file") } }));
    EXPECT_EQ(resolve(m_folder / "share/way-out"), Json({ { "path", real("outside") } }));
    EXPECT_EQ(resolve(m_folder / "share/new/deeper"), Json({ { "path", real("share/new/deeper") } }));
    // A link part-way is followed even when what comes after it does not exist.
    EXPECT_EQ(resolve(m_folder / "share/way-out/new/deeper"), Json({ { "path", real("outside/new/deeper") } }));
    EXPECT_EQ(resolve("/"), Json({ { "path", "/" } }));
}

TEST_P(ResolvePath, TakesOnlyAbsoluteNormalisedPaths)
{
    for (auto const* path : { "relative/a", "/tmp/../etc", "/tmp/./a", "//tmp", "/tmp/", "" })
        EXPECT_EQ(resolve(path), Json({ { "error", sftp::not_normal_path_text } })) << path;
    // The explicit length of 8 keeps the zero byte and the `b` after it. Without it the string
    // would end at `/tmp/a`, which is a normal path.
    EXPECT_EQ(resolve(std::string("/tmp/a\0b", 8)), Json({ { "error", sftp::not_normal_path_text } }));
}

TEST_F(SftpCommandTest, LocalPathsInTheAppsFoldersAndSshKeysAreMarkedPrivate)
{
    auto const ssh_folder = m_home.home() / ".ssh";
    fs::create_directories(ssh_folder);
    fs::create_directories(m_home.app_data());
    // A link from an ordinary folder shows that the mark follows the resolved path, not the
    // spelling.
    fs::create_directory_symlink(ssh_folder, m_folder / "keys");
    auto resolve = [&](std::string const& path) { return run("sftp_resolve_path", { { "sessionId", local_session }, { "remotePath", path } }); };

    // The key file is not created here: the mark does not depend on it existing.
    EXPECT_EQ(resolve((ssh_folder / "id_ed25519").string()).value("private", false), true);
    EXPECT_EQ(resolve(m_folder / "keys/id_ed25519").value("private", false), true);
    EXPECT_EQ(resolve((m_home.app_data() / "secrets.enc").string()).value("private", false), true);
    EXPECT_EQ(resolve((m_home.home() / ".local/state/com.vantrel.app/logs/app.log").string()).value("private", false), true);
    // Begins with `.ssh` but is no entry of that folder, so comparing bare text prefixes would
    // mark it wrongly.
    auto const ordinary = resolve((m_home.home() / ".sshd-notes").string());
    EXPECT_FALSE(ordinary.contains("private")) << ordinary.dump();
    EXPECT_TRUE(ordinary.contains("path"));
    // A remote path of the same name is the server's, not this computer's.
    EXPECT_FALSE(run("sftp_resolve_path", { { "sessionId", remote_session }, { "remotePath", m_folder / "keys" } }).contains("private"));
}

}
}
