/*
 * Tests reading a dropped file and saving a download by calling the registered commands through a
 * dispatcher. Reading depends on the paths handed out to the shared DroppedFiles object; saving
 * writes below the Downloads folder of a temporary home. Expected failures still resolve and carry
 * their text under "error", so `run` treats a rejected call as a test failure.
 */
#include "commands/local_file_commands.h"

#include "base/base64.h"
#include "command_fixture.h"
#include "store/dropped_files.h"

#include <sys/stat.h>

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

class LocalFileCommands : public ::testing::Test {
protected:
    LocalFileCommands()
    {
        // The registry gets the same object that the tests keep, so paths handed out through
        // `m_dropped` are seen by the command.
        m_states.manage(m_dropped);
        m_dispatcher = std::make_unique<ipc::Dispatcher>(m_states);
        commands::register_local_file_commands(*m_dispatcher);
        fs::create_directories(m_files);
    }

    Json run(std::string const& command, Json args)
    {
        auto outcome = call_command(*m_dispatcher, command, Json { { "args", std::move(args) } });
        EXPECT_TRUE(outcome.resolved) << command << " rejected: " << outcome.error;
        return outcome.value;
    }
    Json read(fs::path const& path) { return run("util_read_dropped_file", { { "path", path.string() } }); }
    Json save(std::string const& name, std::string const& bytes) { return run("util_save_download", { { "name", name }, { "base64", base64_encode(bytes) } }); }
    // Only the home is resolved, because `canonical` throws on a missing path and the fixture does
    // not create Downloads.
    fs::path downloads() const { return fs::canonical(m_home.home()) / "Downloads"; }

    // The order matters: `m_files` is built from the home, and the dispatcher, built on
    // `m_states`, is destroyed before it.
    TempHome m_home;
    fs::path m_files { m_home.home() / "desktop" };
    StateRegistry m_states;
    std::shared_ptr<store::DroppedFiles> m_dropped { std::make_shared<store::DroppedFiles>() };
    std::unique_ptr<ipc::Dispatcher> m_dispatcher;
};

TEST_F(LocalFileCommands, ReadsOnlyFilesTheWindowNamedInADrop)
{
    // The explicit length keeps the leading zero byte. Bytes 0, 1, 2 split into the six-bit values
    // 0, 0, 4, 2, which is "AAEC".
    write_file(m_files / "dropped.bin", std::string("\0\1\2", 3));
    write_file(m_files / "other.bin", "secret");
    m_dropped->hand_out({ (m_files / "dropped.bin").string() });

    EXPECT_EQ(read(m_files / "dropped.bin"), Json({ { "base64", "AAEC" }, { "size", 3 } }));
    EXPECT_EQ(read(m_files / "other.bin"), Json({ { "error", "This file was not dropped on this window." } }));
    // This names the same file in another spelling and is still refused.
    EXPECT_EQ(read(m_files / "../desktop/dropped.bin"), Json({ { "error", "This file was not dropped on this window." } }));
    // A new document of the page starts with nothing handed out.
    m_dropped->forget_all();
    EXPECT_EQ(read(m_files / "dropped.bin"), Json({ { "error", "This file was not dropped on this window." } }));
}

TEST_F(LocalFileCommands, ReadsAtMost25MiB)
{
    auto const limit = std::size_t(25) * 1048576;
    write_file(m_files / "limit.bin", std::string(limit, 'x'));
    write_file(m_files / "over.bin", std::string(limit + 1, 'x'));
    // "gone.bin" is handed out but never created, so it passes the drop check and fails as a
    // missing file. The limit itself, 26214400 bytes, is still accepted.
    m_dropped->hand_out({ (m_files / "limit.bin").string(), (m_files / "over.bin").string(), (m_files / "gone.bin").string() });

    EXPECT_EQ(read(m_files / "limit.bin")["size"], limit);
    EXPECT_EQ(read(m_files / "over.bin"), Json({ { "error", "File is too large to transfer here." } }));
    EXPECT_EQ(read(m_files / "gone.bin"), Json({ { "error", "No such file or directory" } }));
}

TEST_F(LocalFileCommands, SavesANewFileInDownloadsNeverOverAnother)
{
    EXPECT_EQ(save("report.tar.gz", "one"), Json({ { "path", (downloads() / "report.tar.gz").string() } }));
    // The number goes before the last extension only, hence "report.tar (1).gz".
    EXPECT_EQ(save("report.tar.gz", "two"), Json({ { "path", (downloads() / "report.tar (1).gz").string() } }));
    EXPECT_EQ(read_file(downloads() / "report.tar.gz"), "one");
    EXPECT_EQ(read_file(downloads() / "report.tar (1).gz"), "two");

    // A link standing at the name is not written through.
    write_file(m_files / "target", "kept");
    fs::create_symlink(m_files / "target", downloads() / "linked");
    EXPECT_EQ(save("linked", "new"), Json({ { "path", (downloads() / "linked (1)").string() } }));
    EXPECT_EQ(read_file(m_files / "target"), "kept");

    // The name's folders from the server never lead out of Downloads.
    EXPECT_EQ(save("../../etc/evil", "x"), Json({ { "path", (downloads() / "evil").string() } }));
    // "dir/" is refused like the empty name, since nothing follows its last slash.
    for (auto const* name : { "", ".", "..", "dir/" })
        EXPECT_EQ(save(name, "x"), Json({ { "error", "This name cannot be used as a local file name." } })) << name;
    // Calls `run` directly because `save` would encode the text into valid base64.
    EXPECT_EQ(run("util_save_download", { { "name", "f" }, { "base64", "@@" } }), Json({ { "error", "invalid base64 payload" } }));
    EXPECT_EQ(save("empty", ""), Json({ { "path", (downloads() / "empty").string() } }));
    EXPECT_EQ(fs::file_size(downloads() / "empty"), 0u);
}

}
}
