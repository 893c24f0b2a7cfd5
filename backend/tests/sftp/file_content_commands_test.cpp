/*
 * Exercises the commands that read and write whole files, as text and as base64. ContentCommands
 * runs each of its tests twice, on the remote and on the local session, for behaviour that both
 * share. ContentLimits holds what differs between them or needs special conditions: refusals,
 * strict decoding, short reads, failing servers and local reads that block. Tests usually plant a
 * file in m_folder, run a command on that path and compare the JSON reply, or write through a
 * command and read the file back directly. Scripted sessions supply server replies that an
 * ordinary server would not give on request.
 */
#include "command_fixture.h"

#include "base/base64.h"
#include "base/runtime.h"
#include "base/utf8.h"
#include "commands/sftp_file_content_commands.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <thread>

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;
using commands::content_limit;
using sftp::MessageType;

// A file of that size without writing its bytes.
void make_sparse_file(std::string const& path, std::size_t size)
{
    // resize_file needs an existing file. The empty write creates it, and also cuts an earlier one
    // to nothing, so that every byte then reads as zero.
    write_file(path, "");
    fs::resize_file(path, size);
}

// The text up to the first ": " goes only if it is a single word of letters or is empty. A space,
// a slash or a digit in it keeps the whole text, as in "No such file", "I/O" and "Status 9". Only
// one prefix is removed: "Failure: a: b" leaves "a: b".
TEST(StripMethodPrefix, RemovesOnlyAOneWordPrefix)
{
    struct Case {
        char const* text;
        char const* expected;
    } const cases[] = {
        { "Failure: disk quota exceeded", "disk quota exceeded" },
        { "Eof: End of file", "End of file" },
        { "No such file: No such file", "No such file: No such file" },
        { "I/O: broken", "I/O: broken" },
        { "Status 9: x", "Status 9: x" },
        { ": starts with separator", "starts with separator" },
        { "no separator here", "no separator here" },
        { "Failure: a: b", "a: b" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(commands::strip_method_prefix(c.text), c.expected) << c.text;
}

// One kind of session, with the text it reports for a missing path. The remote text joins the name
// of the status and the server's own message, which here are the same words; the local one is the
// plain system text.
struct ContentBranch {
    char const* session;
    char const* missing_text;
};

class ContentCommands : public SftpCommandTest, public ::testing::WithParamInterface<ContentBranch> {
protected:
    std::string session() const { return GetParam().session; }
    Json path_args(std::string const& path) const { return { { "sessionId", session() }, { "remotePath", path } }; }
};

// The session name becomes the last part of the test name, so a failure shows which branch broke.
// GoogleTest takes only letters, digits and underscores there, which a new session id would have
// to respect.
INSTANTIATE_TEST_SUITE_P(Branches, ContentCommands,
    ::testing::Values(ContentBranch { remote_session, "No such file: No such file" }, ContentBranch { local_session, "No such file or directory" }),
    [](auto const& info) { return std::string(info.param.session); });

TEST_P(ContentCommands, ReadsTextWithInvalidBytesReplacedAndSaysSo)
{
    // The explicit length keeps the NUL and what follows it. Each of the two invalid bytes becomes
    // the three-byte U+FFFD, so 16 bytes in give 16 - 2 + 6 = 20 out.
    write_file(m_folder / "text", std::string("caf\xC3\xA9 \xFF\xFE end\0nul", 16));
    EXPECT_EQ(run("sftp_read_file", path_args(m_folder / "text")),
        Json({ { "content", std::string("caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD end\0nul", 20) }, { "lossy", true } }));
    write_file(m_folder / "valid", std::string("caf\xC3\xA9 end\0nul", 13));
    // For valid text the "lossy" key is absent, not false; comparing the whole object checks that.
    EXPECT_EQ(run("sftp_read_file", path_args(m_folder / "valid")), Json({ { "content", std::string("caf\xC3\xA9 end\0nul", 13) } }));
    EXPECT_EQ(run("sftp_read_file", path_args(m_folder / "missing")), error(GetParam().missing_text));
}

TEST_P(ContentCommands, LargeTextArrivesWholeAndInOrder)
{
    // Many READs are in flight for this: numbered lines show any piece lost, doubled or moved.
    std::string text;
    // The two-byte character in each line may fall across the border of two pieces. Decoding piece
    // by piece would damage it there and set "lossy", so the text has to be joined before it is
    // decoded.
    for (int line = 0; text.size() < 5 * 1048576; ++line)
        text += "line " + std::to_string(line) + " caf\xC3\xA9\n";
    write_file(m_folder / "large", text);
    auto reply = run("sftp_read_file", path_args(m_folder / "large"));
    ASSERT_TRUE(reply.contains("content")) << reply.dump().substr(0, 200);
    // Compared as a bool, so that a mismatch does not print two texts of five megabytes; get_ref
    // avoids copying the reply.
    EXPECT_TRUE(reply["content"].get_ref<std::string const&>() == text);
    EXPECT_FALSE(reply.contains("lossy"));
}

TEST_P(ContentCommands, TextReadsStopAtTheLimitWithoutReading)
{
    struct Case {
        std::size_t size;
        // Null marks a size that must be read in full. The limit itself is allowed, and one byte
        // more is refused, although the message, which counts whole megabytes, then shows 25 MB on
        // both sides.
        char const* refusal;
    } const cases[] = {
        { content_limit, nullptr },
        { content_limit + 1, "File is too large to open here (25 MB, limit 25 MB). Download it instead." },
        { 100 * 1048576, "File is too large to open here (100 MB, limit 25 MB). Download it instead." },
    };
    for (auto const& c : cases) {
        make_sparse_file(m_folder / "big", c.size);
        // Clears the requests of the case before, whose full read would otherwise spoil the count
        // of READs below.
        m_log->clear();
        auto reply = run("sftp_read_file", path_args(m_folder / "big"));
        if (!c.refusal) {
            ASSERT_TRUE(reply.contains("content")) << c.size;
            EXPECT_EQ(reply["content"].get_ref<std::string const&>().size(), c.size);
            continue;
        }
        EXPECT_EQ(reply, error(c.refusal)) << c.size;
        // The refusal has to rest on the reported size alone, before any content is fetched.
        EXPECT_EQ(m_log->count(MessageType::Read), 0u) << c.size;
    }
}

TEST_P(ContentCommands, Base64ReadsGiveBytesAndSize)
{
    write_file(m_folder / "empty", "");
    EXPECT_EQ(run("sftp_read_file_base64", path_args(m_folder / "empty")), Json({ { "base64", "" }, { "size", 0 } }));
    write_file(m_folder / "bytes", std::string("\x00\xFF\x10hi", 5));
    // The bytes 00 FF 10 encode to "AP8Q", and the two left over, "hi", to "aGk=". The size counts
    // the bytes of the file, 5, not the 8 characters of base64.
    EXPECT_EQ(run("sftp_read_file_base64", path_args(m_folder / "bytes")), Json({ { "base64", "AP8QaGk=" }, { "size", 5 } }));
    make_sparse_file(m_folder / "exact", content_limit);
    EXPECT_EQ(run("sftp_read_file_base64", path_args(m_folder / "exact"))["size"], content_limit);
}

TEST_P(ContentCommands, WritesReplaceTheWholeFile)
{
    auto path = m_folder / "written";
    EXPECT_EQ(run("sftp_write_file", { { "sessionId", session() }, { "remotePath", path }, { "content", "a much longer first text" } }),
        Json({ { "ok", true } }));
    EXPECT_EQ(read_file(path), "a much longer first text");
    // The second text is shorter on purpose. If the file were not truncated, the 24 bytes of the
    // first would end up as "shorth longer first text".
    EXPECT_EQ(run("sftp_write_file", { { "sessionId", session() }, { "remotePath", path }, { "content", "short" } }), Json({ { "ok", true } }));
    EXPECT_EQ(read_file(path), "short");
    EXPECT_EQ(run("sftp_write_file_base64", { { "sessionId", session() }, { "remotePath", path }, { "base64", "AP8=" } }),
        Json({ { "ok", true } }));
    EXPECT_EQ(read_file(path), std::string("\x00\xFF", 2));
    // Empty content is a real write that leaves a file of no bytes, not a missing argument.
    EXPECT_EQ(run("sftp_write_file", { { "sessionId", session() }, { "remotePath", path }, { "content", "" } }), Json({ { "ok", true } }));
    EXPECT_EQ(fs::file_size(path), 0u);
    // A write does not create missing parent folders; it fails with the same text as a read of a
    // missing file.
    EXPECT_EQ(run("sftp_write_file", { { "sessionId", session() }, { "remotePath", m_folder / "missing/x" }, { "content", "x" } }),
        error(GetParam().missing_text));
}

TEST_P(ContentCommands, WritesUpToTheLimit)
{
    auto path = m_folder / "limit";
    // The limit is inclusive for writes as for reads: exactly content_limit bytes pass, and the
    // next test shows one more being refused.
    EXPECT_EQ(run("sftp_write_file", { { "sessionId", session() }, { "remotePath", path }, { "content", std::string(content_limit, 'z') } }),
        Json({ { "ok", true } }));
    EXPECT_EQ(fs::file_size(path), content_limit);
}

using ContentLimits = SftpCommandTest;

TEST_F(ContentLimits, OversizedWritesAreRefusedBeforeTheSessionLookup)
{
    std::string const too_long(content_limit + 1, 'a');
    // The session does not exist, so getting the size error here proves that the size is checked
    // first.
    EXPECT_EQ(run("sftp_write_file", { { "sessionId", "unknown" }, { "remotePath", "/x" }, { "content", too_long } }),
        error("File content exceeds the 25 MB write limit"));
    // 26,214,403 decoded bytes.
    std::string const too_long_base64(content_limit / 3 * 4 + 4 + 4, 'A');
    EXPECT_EQ(run("sftp_write_file_base64", { { "sessionId", "unknown" }, { "remotePath", "/x" }, { "base64", too_long_base64 } }),
        error("File content exceeds the 25 MB write limit"));
    // The control case: with content that fits, the same unknown session is what fails.
    EXPECT_EQ(run("sftp_write_file", { { "sessionId", "unknown" }, { "remotePath", "/x" }, { "content", "fits" } }),
        error("SFTP not connected"));
}

TEST_F(ContentLimits, Base64PayloadsAreDecodedStrictly)
{
    auto path = m_folder / "untouched";
    // Covers wrong lengths and missing or misplaced padding, whitespace and line breaks, the URL
    // alphabet with "-" and "_", and a character from no alphabet. The last two have valid lengths
    // but leftover bits that are not zero: in "AB==" the B is 000001, and its low four bits belong
    // to no byte.
    char const* const refused[] = { "AA", "AA=", "AAA", "A===", "AAAA\n", "AA AA===", "AA\r\n==", "AA-_", "AAA*", "=AAA", "AB==", "AAB=" };
    for (auto const* payload : refused) {
        EXPECT_EQ(run("sftp_write_file_base64", { { "sessionId", remote_session }, { "remotePath", path }, { "base64", payload } }),
            error("invalid base64 payload"))
            << payload;
    }
    // Decoding comes before the file is opened, so a refused payload does not even create it.
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(run("sftp_write_file_base64", { { "sessionId", remote_session }, { "remotePath", path }, { "base64", "" } }),
        Json({ { "ok", true } }));
    // The sextets 111110 111111 111100 give the bytes FB FF and two spare zero bits, so the
    // standard "+" and "/" are accepted.
    EXPECT_EQ(run("sftp_write_file_base64", { { "sessionId", remote_session }, { "remotePath", path }, { "base64", "+/8=" } }),
        Json({ { "ok", true } }));
    EXPECT_EQ(read_file(path), "\xFB\xFF");
}

TEST_F(ContentLimits, ReadsOverTheLimitStopWithTheirOwnTexts)
{
    make_sparse_file(m_folder / "big", content_limit + 1);
    // The same oversized file gets a different text from each session, and both differ from the
    // text read's message. Changing one must not change the others.
    EXPECT_EQ(run("sftp_read_file_base64", { { "sessionId", remote_session }, { "remotePath", m_folder / "big" } }),
        error("File exceeded size limit during read. Aborted."));
    EXPECT_EQ(run("sftp_read_file_base64", { { "sessionId", local_session }, { "remotePath", m_folder / "big" } }),
        error("File is too large to transfer here."));
    fs::create_directory(m_folder / "folder");
    EXPECT_EQ(run("sftp_read_file_base64", { { "sessionId", local_session }, { "remotePath", m_folder / "folder" } }),
        error("Is a directory"));
}

// A STAT without size must not open the way to an unbounded read.
TEST_F(ContentLimits, TextReadWithoutSizeStillStopsAtTheLimit)
{
    // The file is 30 MB, but the refusal says 25 MB: without a size from STAT, the command only
    // knows that it reached the limit, not how much was left.
    add_scripted_session("sizeless", { "sizeless", std::to_string(30 * 1048576) });
    auto reply = run("sftp_read_file", { { "sessionId", "sizeless" }, { "remotePath", "/big" } });
    ASSERT_TRUE(reply.contains("error")) << reply.dump().substr(0, 100);
    EXPECT_EQ(reply, error("File is too large to open here (25 MB, limit 25 MB). Download it instead."));

    add_scripted_session("small", { "sizeless", "1000" });
    // The pattern is no valid UTF-8: byte 18 is 129 (0x81), a continuation byte after plain ASCII.
    // The expected text therefore goes through the same lossy conversion.
    EXPECT_EQ(run("sftp_read_file", { { "sessionId", "small" }, { "remotePath", "/small" } }), Json({ { "content", to_utf8_lossy(pattern_bytes(1000)) }, { "lossy", true } }));
}

// Local reads run on the blocking pool: more of them than the runtime has threads, each waiting
// on a pipe that nobody writes yet, leave the runtime free for a remote listing, which answers
// first; every read then gives what its pipe carried.
TEST_F(ContentLimits, LocalReadsThatWaitLeaveOtherCommandsGoing)
{
    struct Case {
        char const* command;
        Json (*expected)(std::string const& text);
    } const cases[] = {
        { "sftp_read_file", [](std::string const& text) { return Json { { "content", text } }; } },
        { "sftp_read_file_base64", [](std::string const& text) { return Json { { "base64", base64_encode(text) }, { "size", text.size() } }; } },
    };
    fs::create_directory(m_folder / "listed");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.command);
        std::vector<std::string> pipes;
        std::vector<std::future<Outcome>> reads;
        // The bound is inclusive, which makes one read more than the runtime has threads. If reads
        // ran on those threads, none would be left for the listing.
        for (unsigned i = 0; i <= runtime_threads(); ++i) {
            pipes.push_back((m_home.home() / ("pipe-" + std::to_string(i))).string());
            // Opening a pipe for reading blocks until somebody opens it for writing, which holds
            // each read for as long as the test wants.
            ASSERT_EQ(::mkfifo(pipes.back().c_str(), 0600), 0);
            std::promise<Outcome> promise;
            reads.push_back(promise.get_future());
            Json payload { { "args", { { "sessionId", local_session }, { "remotePath", pipes.back() } } } };
            // Calls the dispatcher directly, because call_command would wait for the outcome. The
            // reply fulfils the promise, and its future is looked at later.
            m_dispatcher->handle(ipc::Invocation { c.command, payload.dump(), m_page, std::make_unique<PromiseReply>(std::move(promise)) });
        }
        auto listing = call_command(*m_dispatcher, "sftp_list", Json { { "args", { { "sessionId", remote_session }, { "remotePath", m_folder.path() } } } },
            m_page, std::chrono::seconds(20));
        EXPECT_TRUE(listing.resolved && listing.value.contains("files")) << listing.error << listing.value.dump();
        // Shows that the listing overtook reads that were still waiting, and did not merely run
        // after them.
        for (auto& read : reads)
            EXPECT_NE(read.wait_for(std::chrono::seconds(0)), std::future_status::ready);

        // Each writer waits for its reader, which the pool comes to in turn.
        std::vector<std::thread> writers;
        // Each pipe carries its own file name, such as "pipe-0", so a reply that reached the wrong
        // caller shows. The lambda copies the path for its thread.
        for (auto const& pipe : pipes)
            writers.emplace_back([pipe] { std::ofstream(pipe, std::ios::binary) << fs::path(pipe).filename().string(); });
        for (std::size_t i = 0; i < reads.size(); ++i)
            EXPECT_EQ(reads[i].get().value, c.expected(fs::path(pipes[i]).filename().string()));
        // Destroying a thread that was not joined would end the whole test program.
        for (auto& writer : writers)
            writer.join();
        // The second command uses the same pipe names, and mkfifo fails on a path that exists.
        for (auto const& pipe : pipes)
            fs::remove(pipe);
    }
}

TEST_F(ContentLimits, RemoteReadFailuresAreCleanedUp)
{
    // Root would read the file in spite of mode 0600, so this part runs only when the server has a
    // user of its own.
    if (server_user()) {
        write_file(m_folder / "secret", "x");
        chmod((m_folder / "secret").c_str(), 0600);
        chown((m_folder / "secret").c_str(), 0, 0);
        EXPECT_EQ(run("sftp_read_file", { { "sessionId", remote_session }, { "remotePath", m_folder / "secret" } }),
            error("Permission denied: " + (m_folder / "secret")));
        // The base64 read keeps the status name followed by the server's message, while the text
        // read above puts the path in place of that message.
        EXPECT_EQ(run("sftp_read_file_base64", { { "sessionId", remote_session }, { "remotePath", m_folder / "secret" } }),
            error("Permission denied: Permission denied"));
    }
    add_scripted_session("refusing", { "status", "3", "server words differ" });
    // SFTP status 3 is permission denied. The text read drops the server's words and names the
    // path.
    EXPECT_EQ(run("sftp_read_file", { { "sessionId", "refusing" }, { "remotePath", "/x" } }), error("Permission denied: /x"));
    add_scripted_session("failing", { "status", "4", "disk on fire" });
    // Status 4 is the general failure. Its "Failure: " prefix is stripped here, leaving the
    // server's message alone.
    EXPECT_EQ(run("sftp_read_file", { { "sessionId", "failing" }, { "remotePath", "/x" } }), error("disk on fire"));
    EXPECT_EQ(run("sftp_read_file_base64", { { "sessionId", "failing" }, { "remotePath", "/x" } }), error("disk on fire"));
}

TEST_F(ContentLimits, ShortReadsAreFilledInOrder)
{
    // A server may answer a READ with fewer bytes than were asked for. The rest has to be fetched
    // and put in its place, ahead of later pieces; a gap or a swap would break the pattern.
    add_scripted_session("short", { "short-reads", "300000" });
    EXPECT_EQ(run("sftp_read_file", { { "sessionId", "short" }, { "remotePath", "/f" } }), Json({ { "content", to_utf8_lossy(pattern_bytes(300000)) }, { "lossy", true } }));
}

// What the server could not keep shows at CLOSE; it is no success.
TEST_F(ContentLimits, ARefusedCloseFailsTheWrite)
{
    add_scripted_session("close-fails", { "close-fails" });
    // Unlike the reads, a write keeps the "Failure: " prefix.
    EXPECT_EQ(run("sftp_write_file", { { "sessionId", "close-fails" }, { "remotePath", "/x" }, { "content", "data" } }),
        error("Failure: close failed"));
}

TEST_F(ContentLimits, RemoteWriteRefusalKeepsTheLibraryText)
{
    if (!server_user())
        GTEST_SKIP() << "needs a server that is not root";
    // Owned by root afterwards, the file can no longer be written by the server's user.
    write_file(m_folder / "theirs", "old");
    chown((m_folder / "theirs").c_str(), 0, 0);
    EXPECT_EQ(run("sftp_write_file", { { "sessionId", remote_session }, { "remotePath", m_folder / "theirs" }, { "content", "new" } }),
        error("Permission denied: Permission denied"));
    // The refused write must not have truncated the file either.
    EXPECT_EQ(read_file(m_folder / "theirs"), "old");
}

}
}
