/*
 * Runs the sftp_* commands through `run` and checks both the JSON reply and what is left on disk.
 * The parameterised tests run twice, against a remote and a local session, and expect the same
 * replies from both except for the missing-path text. The remote session works on the same disk as
 * the test process, so a test can set up files directly and look at them afterwards. The tests on
 * RemoteFileSystemCommands use only remote sessions, and some also read `m_log` to check which
 * requests were sent and in what order.
 */
#include "command_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;
using sftp::MessageType;

// Both branches of every command answer in the same shapes; only the failure texts differ.
struct Branch {
    char const* session;
    // The whole error text for a path that does not exist. The remote form has a text on both
    // sides of a colon, the local one is the system's text for ENOENT.
    char const* missing_text;
};

constexpr Branch branches[] = {
    { remote_session, "No such file: No such file" },
    { local_session, "No such file or directory" },
};

class FileSystemCommands : public SftpCommandTest, public ::testing::WithParamInterface<Branch> {
protected:
    std::string session() const { return GetParam().session; }
    Json ok() const { return Json { { "ok", true } }; }
    // Replies are compared as whole objects, so a further key next to "error" makes a test fail
    // too.
    Json error(std::string text) const { return Json { { "error", std::move(text) } }; }
};

// The session id becomes the suffix of the test name, so it has to be unique among the branches
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Branches, FileSystemCommands, ::testing::ValuesIn(branches),
    [](auto const& info) { return std::string(info.param.session); });

// Keys the entries by name so that the tests do not depend on the order of the listing. Two
// entries with one name would collapse into the later one.
std::map<std::string, Json> by_name(Json const& files)
{
    std::map<std::string, Json> entries;
    for (auto const& entry : files)
        entries[entry["name"].get<std::string>()] = entry;
    return entries;
}

TEST_P(FileSystemCommands, ListsNamesTypesAndSizes)
{
    write_file(m_folder / "file.txt", "12345");
    fs::create_directory(m_folder / "folder");
    fs::create_directory_symlink(m_folder / "folder", m_folder / "link");
    write_file(m_folder / ".hidden", "");

    auto reply = run("sftp_list", { { "sessionId", session() }, { "remotePath", m_folder.path().string() } });
    auto entries = by_name(reply["files"]);
    // Exactly four names means that "." and ".." are not listed, while the dot file is. Stopping
    // here matters because looking up an absent name in the map would insert an empty entry.
    ASSERT_EQ(entries.size(), 4u) << reply.dump();
    EXPECT_EQ(entries["file.txt"], Json({ { "name", "file.txt" }, { "type", "-" }, { "size", 5 } }));
    EXPECT_EQ(entries["folder"]["type"], "d");
    // A link to a folder is listed as a link, with the link's own size.
    EXPECT_EQ(entries["link"]["type"], "l");
    // The size of a symbolic link is the length of the target text stored in it, here the full
    // path of the folder. A target of "/tmp/t/folder" would give 13.
    EXPECT_EQ(entries["link"]["size"], (m_folder / "folder").size());
    EXPECT_EQ(entries[".hidden"]["type"], "-");
}

TEST_P(FileSystemCommands, ListsTheRootWithoutPathAndFailsOnWhatIsNoFolder)
{
    // A path that is left out and a path that is null both mean the root, recognised here by its
    // "tmp" entry.
    for (auto const& args : { Json { { "sessionId", session() } }, Json { { "sessionId", session() }, { "remotePath", nullptr } } }) {
        auto entries = by_name(run("sftp_list", args)["files"]);
        EXPECT_TRUE(entries.contains("tmp")) << args.dump();
    }
    fs::create_directory(m_folder / "empty");
    // An empty folder has to answer with an empty array. A null or an absent "files" would not
    // compare equal.
    EXPECT_EQ(run("sftp_list", { { "sessionId", session() }, { "remotePath", m_folder / "empty" } }), Json({ { "files", Json::array() } }));
    EXPECT_EQ(run("sftp_list", { { "sessionId", session() }, { "remotePath", m_folder / "missing" } }), error(GetParam().missing_text));
    write_file(m_folder / "file", "x");
    // Only the presence of an error is checked, since Branch holds no text for this case.
    EXPECT_TRUE(run("sftp_list", { { "sessionId", session() }, { "remotePath", m_folder / "file" } }).contains("error"));
}

TEST_P(FileSystemCommands, MkdirMakesMissingParentsAndAcceptsAnExistingFolder)
{
    auto path = m_folder / "a/b/c";
    EXPECT_EQ(run("sftp_mkdir", { { "sessionId", session() }, { "remotePath", path } }), ok());
    EXPECT_TRUE(fs::is_directory(path));
    // The same call again succeeds although nothing is left to create, so callers need not check
    // for the folder first.
    EXPECT_EQ(run("sftp_mkdir", { { "sessionId", session() }, { "remotePath", path } }), ok());
    EXPECT_EQ(run("sftp_mkdir", { { "sessionId", session() }, { "remotePath", "/" } }), ok());
}

TEST_P(FileSystemCommands, CreateFileKeepsAnExistingFileAndNeedsItsFolder)
{
    auto path = m_folder / "new.txt";
    EXPECT_EQ(run("sftp_create_file", { { "sessionId", session() }, { "remotePath", path } }), ok());
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(fs::file_size(path), 0u);
    write_file(path, "kept");
    // Comes after the last direct change to the folder and before the next command, the same order
    // as in the move and delete tests.
    m_folder.hand_over();
    EXPECT_EQ(run("sftp_create_file", { { "sessionId", session() }, { "remotePath", path } }), ok());
    // The content shows that creating over an existing file reports success without truncating it.
    EXPECT_EQ(read_file(path), "kept");
    // Unlike sftp_mkdir, this command does not make missing parents.
    EXPECT_EQ(run("sftp_create_file", { { "sessionId", session() }, { "remotePath", m_folder / "missing/x" } }),
        error(GetParam().missing_text));
}

TEST_P(FileSystemCommands, MoveRenamesIntoAnotherFolder)
{
    write_file(m_folder / "source", "moved");
    fs::create_directory(m_folder / "other");
    m_folder.hand_over();
    // The destination is the full new path including the new name, not the folder to move into.
    EXPECT_EQ(run("sftp_move", { { "sessionId", session() }, { "sourcePath", m_folder / "source" }, { "destinationPath", m_folder / "other/target" } }), ok());
    EXPECT_FALSE(fs::exists(m_folder / "source"));
    EXPECT_EQ(read_file(m_folder / "other/target"), "moved");
    // The destination's folder exists, so the error can only be about the missing source.
    EXPECT_EQ(run("sftp_move", { { "sessionId", session() }, { "sourcePath", m_folder / "gone" }, { "destinationPath", m_folder / "x" } }),
        error(GetParam().missing_text));
}

TEST_P(FileSystemCommands, DeleteTakesAFileOrAWholeTreeAndRefusesTheOtherKind)
{
    write_file(m_folder / "file", "x");
    fs::create_directories(m_folder / "tree/a/b");
    write_file(m_folder / "tree/top", "1");
    write_file(m_folder / "tree/a/b/deep", "2");
    // A link inside the tree goes; the folder it points to stays whole.
    fs::create_directory(m_folder / "kept");
    write_file(m_folder / "kept/inside", "3");
    fs::create_directory_symlink(m_folder / "kept", m_folder / "tree/a/to-kept");
    m_folder.hand_over();

    // `isDir` has to match what stands at the path. Both mismatched calls come first, and the
    // matching deletes after them succeed, which shows that the refusals left the file and the
    // folder standing.
    EXPECT_TRUE(run("sftp_delete", { { "sessionId", session() }, { "remotePath", m_folder / "file" }, { "isDir", true } }).contains("error"));
    EXPECT_TRUE(run("sftp_delete", { { "sessionId", session() }, { "remotePath", m_folder / "tree" }, { "isDir", false } }).contains("error"));
    EXPECT_EQ(run("sftp_delete", { { "sessionId", session() }, { "remotePath", m_folder / "file" }, { "isDir", false } }), ok());
    EXPECT_FALSE(fs::exists(m_folder / "file"));

    EXPECT_EQ(run("sftp_delete", { { "sessionId", session() }, { "remotePath", m_folder / "tree" }, { "isDir", true } }), ok());
    EXPECT_FALSE(fs::exists(m_folder / "tree"));
    EXPECT_EQ(read_file(m_folder / "kept/inside"), "3");
}

TEST_P(FileSystemCommands, EveryCommandNeedsASession)
{
    Json const path_args { { "sessionId", "unknown" }, { "remotePath", "/tmp" } };
    // One reply serves all five commands, whatever paths they are given.
    Json const not_connected { { "error", "SFTP not connected" } };
    EXPECT_EQ(run("sftp_list", path_args), not_connected);
    EXPECT_EQ(run("sftp_mkdir", path_args), not_connected);
    EXPECT_EQ(run("sftp_create_file", path_args), not_connected);
    EXPECT_EQ(run("sftp_move", { { "sessionId", "unknown" }, { "sourcePath", "/a" }, { "destinationPath", "/b" } }), not_connected);
    EXPECT_EQ(run("sftp_delete", { { "sessionId", "unknown" }, { "remotePath", "/a" }, { "isDir", false } }), not_connected);
}

using RemoteFileSystemCommands = SftpCommandTest;

TEST_F(RemoteFileSystemCommands, MkdirSendsEachPrefixThenOneStat)
{
    auto root = m_folder.path().string();
    // The doubled and the trailing slash are there on purpose: they must not produce empty
    // segments in the MKDIR requests.
    EXPECT_EQ(run("sftp_mkdir", { { "sessionId", remote_session }, { "remotePath", root + "/a//b/" } }), Json({ { "ok", true } }));
    std::vector<std::pair<MessageType, std::string>> sent;
    for (auto const& request : m_log->requests())
        sent.emplace_back(request.type, request.first_field);
    // Every segment of the folder's own path is made too; MKDIR of what exists is ignored.
    std::vector<std::pair<MessageType, std::string>> expected;
    // Rebuilds the prefixes one segment at a time. For a root of "/tmp/t" the parts are "/", "tmp"
    // and "t"; the first is skipped, which leaves "/tmp" and "/tmp/t".
    std::string prefix;
    for (auto const& part : fs::path(root)) {
        if (part == "/")
            continue;
        prefix += "/" + part.string();
        expected.emplace_back(MessageType::Mkdir, prefix);
    }
    expected.emplace_back(MessageType::Mkdir, root + "/a");
    expected.emplace_back(MessageType::Mkdir, root + "/a/b");
    // The final STAT carries the path just as the caller wrote it, slashes included. As MKDIR
    // failures are ignored, it is this request that tells whether a folder is there.
    expected.emplace_back(MessageType::Stat, root + "/a//b/");
    EXPECT_EQ(sent, expected);

    // Drops the requests of the first call, so that the count below covers only the call for "/",
    // which has no segment to make.
    m_log->clear();
    EXPECT_EQ(run("sftp_mkdir", { { "sessionId", remote_session }, { "remotePath", "/" } }), Json({ { "ok", true } }));
    EXPECT_EQ(m_log->count(MessageType::Mkdir), 0u);
}

TEST_F(RemoteFileSystemCommands, MkdirOverAFileReportsThePath)
{
    // MKDIR fails on an existing file much as on an existing folder, so the error has to come from
    // the check afterwards, and it names the path instead of a status text.
    write_file(m_folder / "file", "x");
    auto path = m_folder / "file";
    EXPECT_EQ(run("sftp_mkdir", { { "sessionId", remote_session }, { "remotePath", path } }),
        Json({ { "error", "Could not create directory: " + path } }));
}

TEST_F(RemoteFileSystemCommands, DeleteRemovesDeepestFirstAndLinksThemselves)
{
    fs::create_directories(m_folder / "tree/sub");
    write_file(m_folder / "tree/sub/f", "x");
    fs::create_directory(m_folder / "target");
    fs::create_directory_symlink(m_folder / "target", m_folder / "tree/link");
    m_folder.hand_over();
    EXPECT_EQ(run("sftp_delete", { { "sessionId", remote_session }, { "remotePath", m_folder / "tree" }, { "isDir", true } }),
        Json({ { "ok", true } }));
    std::vector<std::pair<MessageType, std::string>> removals;
    // Keeps only the removals, as the log may hold other requests of the same delete.
    for (auto const& request : m_log->requests()) {
        if (request.type == MessageType::Remove || request.type == MessageType::Rmdir)
            removals.emplace_back(request.type, request.first_field);
    }
    // Gives the index of a removal, or the size of the list when it is absent, so an absent
    // removal on the left of EXPECT_LT fails the check.
    auto position = [&](MessageType type, std::string const& path) {
        return std::find(removals.begin(), removals.end(), std::pair(type, path)) - removals.begin();
    };
    // The four are the file, the link, "sub" and "tree". The check also has to stop the test
    // before `back` is called on an empty list.
    ASSERT_EQ(removals.size(), 4u);
    // Only a child before its parent is required. The order of "sub" and "link" stays open, since
    // a folder lists its entries in no fixed order.
    EXPECT_LT(position(MessageType::Remove, m_folder / "tree/sub/f"), position(MessageType::Rmdir, m_folder / "tree/sub"));
    EXPECT_LT(position(MessageType::Remove, m_folder / "tree/link"), position(MessageType::Rmdir, m_folder / "tree"));
    EXPECT_EQ(removals.back(), std::pair(MessageType::Rmdir, m_folder / "tree"));
    EXPECT_TRUE(fs::exists(m_folder / "target"));
}

TEST_F(RemoteFileSystemCommands, DeleteStopsAtTheFirstRefusal)
{
    // Root is not bound by folder permissions, so a server running as root would delete the file
    // and no refusal would occur.
    if (!server_user())
        GTEST_SKIP() << "needs a server that is not root";
    fs::create_directories(m_folder / "tree/locked");
    write_file(m_folder / "tree/locked/file", "x");
    m_folder.hand_over();
    // Removing a file needs write access to the folder that holds it, so the folder is given to
    // root, not the file. This has to follow `hand_over` to be the last change of owner.
    chown((m_folder / "tree/locked").c_str(), 0, 0);

    auto reply = run("sftp_delete", { { "sessionId", remote_session }, { "remotePath", m_folder / "tree" }, { "isDir", true } });
    EXPECT_EQ(reply, Json({ { "error", "Permission denied: Permission denied" } }));
    EXPECT_TRUE(fs::exists(m_folder / "tree/locked/file"));
    // Nothing is sent after the refusal.
    EXPECT_EQ(m_log->requests().back().type, MessageType::Remove);
    // Neither "locked" nor "tree" is tried once the file inside could not be removed.
    EXPECT_EQ(m_log->count(MessageType::Rmdir), 0u);
}

TEST_F(RemoteFileSystemCommands, ListingTakesTypesOnlyFromPermissions)
{
    add_scripted_session("odd", { "odd-listing" });
    auto entries = by_name(run("sftp_list", { { "sessionId", "odd" }, { "remotePath", "/srv" } })["files"]);
    EXPECT_EQ(entries["bare"], Json({ { "name", "bare" }, { "type", "-" }, { "size", 0 } }));
    // "-" is not proof of a regular file: this entry gets it as well.
    EXPECT_EQ(entries["device"]["type"], "-");
    EXPECT_EQ(entries["folder"], Json({ { "name", "folder" }, { "type", "d" }, { "size", 0 } }));
    EXPECT_EQ(entries["link"], Json({ { "name", "link" }, { "type", "l" }, { "size", 7 } }));
}

}
}
