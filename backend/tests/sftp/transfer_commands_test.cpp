/*
 * Sends upload and download commands through the dispatcher and compares the reply, the files on
 * disk and the progress events. Paths from local() are the user's side and paths under m_folder
 * the server's, while scripted sessions added by name supply refusals and slow replies. Files that
 * a test puts into m_folder need hand_over() before the server's user can change them in a root
 * run. The reply tells success from failure; the event marked done tells just that the transfer is
 * over.
 */
#include "command_fixture.h"
#include "held_folders.h"

#include "base/runtime.h"
#include "commands/transfer_progress_events.h"
#include "sftp/local_file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr char const* transfer_id = "up-1-abcdef";

// Adds short forms of the two transfer commands, and the payload that a progress event must equal
// as a whole: an extra field fails the comparison as much as a wrong number does.
class Transfers : public SftpCommandTest {
protected:
    // One expected event of the transfer under test.
    Json event(std::string const& session, std::string const& name, std::uint64_t transferred, std::uint64_t total,
        bool done = false) const
    {
        Json payload { { "sessionId", session }, { "transferId", transfer_id }, { "name", name }, { "transferred", transferred },
            { "total", total } };
        // The field is absent, not false, on events before the last, and the comparison tells the
        // two apart.
        if (done)
            payload["done"] = true;
        return payload;
    }

    Json upload(std::string const& session, std::string const& local, std::string const& remote)
    {
        return run("sftp_upload", { { "sessionId", session }, { "localPath", local }, { "remotePath", remote }, { "transferId", transfer_id } });
    }

    Json download(std::string const& session, std::string const& remote, std::string const& local)
    {
        return run("sftp_download", { { "sessionId", session }, { "remotePath", remote }, { "localPath", local }, { "transferId", transfer_id } });
    }

    // Nothing but the finished file is left in the folder.
    static std::vector<std::string> names_in(fs::path const& folder)
    {
        std::vector<std::string> names;
        for (auto const& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives names in no fixed order, so they are sorted to be compared
        // with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Lies in the home folder because the commands refuse local paths outside it and the temp
    // folder.
    fs::path local(std::string const& name) const { return m_home.home() / name; }
};

TEST(ProgressNames, FollowTheLastComponent)
{
    // The two directions name a path differently. An upload passes over a trailing slash or dot to
    // reach a real component and falls back to the whole path when it finds none; a download takes
    // what follows the last slash. So /a/b/ gives b for the upload and an empty name for the
    // download. In the last case the lone byte E9 is not valid UTF-8: the upload's name has the
    // replacement character in its place, while the download's name keeps the byte.
    struct Case {
        char const* path;
        char const* upload;
        char const* download;
    } const cases[] = {
        { "/a/b/file.txt", "file.txt", "file.txt" },
        { "/a/b/", "b", "" },
        { "/a/b/.", "b", "." },
        { "plain", "plain", "plain" },
        { "/", "/", "" },
        { "/a/..", "/a/..", ".." },
        { "/a/caf\xE9", "caf\xEF\xBF\xBD", "caf\xE9" },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(commands::upload_progress_name(c.path), c.upload) << c.path;
        EXPECT_EQ(commands::download_progress_name(c.path), c.download) << c.path;
    }
}

TEST_F(Transfers, EmptyFileUploadsWithTotalOne)
{
    write_file(local("empty"), "");
    EXPECT_EQ(upload(remote_session, local("empty"), m_folder / "empty"), ok);
    EXPECT_EQ(fs::file_size(m_folder / "empty"), 0u);
    // An empty file is announced with a total of 1, so the closing event reads 1 of 1 where the
    // bytes alone would give 0 of 0. The event in between still counts the 0 bytes sent.
    EXPECT_EQ(progress_events(),
        (std::vector { event(remote_session, "empty", 0, 1), event(remote_session, "empty", 0, 1),
            event(remote_session, "empty", 1, 1, true) }));
}

TEST_F(Transfers, LargeFileUploadsWholeAndReplacesALongerOne)
{
    auto const content = pattern_bytes(5 * 1048576);
    write_file(local("five.bin"), content);
    // The old file is 1 MiB longer than the new one. Without truncation its last MiB of x would
    // remain behind the uploaded 5 MiB, and the comparison of contents would fail.
    write_file(m_folder / "five.bin", std::string(6 * 1048576, 'x'));
    m_folder.hand_over();
    EXPECT_EQ(upload(remote_session, local("five.bin"), m_folder / "five.bin"), ok);
    EXPECT_EQ(read_file(m_folder / "five.bin"), content);
    std::uint64_t const total = content.size();
    EXPECT_EQ(progress_events(),
        (std::vector { event(remote_session, "five.bin", 0, total), event(remote_session, "five.bin", total, total),
            event(remote_session, "five.bin", total, total, true) }));
}

TEST_F(Transfers, FolderUploadMergesIntoAnExistingFolder)
{
    fs::create_directories(local("tree/sub"));
    write_file(local("tree/a.txt"), "aaaa");
    write_file(local("tree/sub/b.txt"), "bbbbbbbb");
    // A link counts nothing in the total but uploads what it points to.
    fs::create_symlink(local("tree/a.txt"), local("tree/link"));
    fs::create_directory(m_folder / "tree");
    write_file(m_folder / "tree/old.txt", "old");
    m_folder.hand_over();

    // The trailing slash changes nothing: the content lands in tree itself, not in tree/tree, and
    // the progress name is still tree.
    EXPECT_EQ(upload(remote_session, local("tree/"), m_folder / "tree"), ok);
    EXPECT_EQ(read_file(m_folder / "tree/old.txt"), "old");
    EXPECT_EQ(read_file(m_folder / "tree/a.txt"), "aaaa");
    EXPECT_EQ(read_file(m_folder / "tree/sub/b.txt"), "bbbbbbbb");
    EXPECT_EQ(read_file(m_folder / "tree/link"), "aaaa");

    auto events = progress_events();
    // The opening event, one for each of the three files (the link included), and the closing one.
    ASSERT_EQ(events.size(), 5u);
    // 12 is 4 bytes of a.txt and 8 of sub/b.txt. The link sends 4 more that are not in the total,
    // so a plain sum of the bytes sent would reach 16; the loop below checks that the count stops
    // at 12.
    EXPECT_EQ(events.front(), event(remote_session, "tree", 0, 12));
    EXPECT_EQ(events.back(), event(remote_session, "tree", 12, 12, true));
    std::uint64_t previous = 0;
    // The order in which the files are sent is not fixed, so the events in between are checked for
    // their limits and for not going back, not for exact numbers. The bound i + 1 leaves out the
    // closing event.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i]["name"], "tree");
        EXPECT_EQ(events[i]["total"], 12);
        EXPECT_FALSE(events[i].contains("done"));
        auto const transferred = events[i]["transferred"].get<std::uint64_t>();
        EXPECT_GE(transferred, previous);
        EXPECT_LE(transferred, 12u);
        previous = transferred;
    }
    EXPECT_EQ(previous, 12u);
}

// The walk of a local folder runs on the blocking pool: more folder uploads than the runtime has
// threads, each waiting on a folder of a disk gone slow, leave the runtime free for a remote
// listing, which answers first; once the disk answers, every folder is uploaded.
TEST_F(Transfers, FolderWalksThatWaitLeaveOtherCommandsGoing)
{
    std::size_t const count = runtime_threads() + 1;
    HeldFolders disk(m_home.home() / "slow", count);
    if (!disk.mounted())
        GTEST_SKIP() << "FUSE cannot be mounted here";
    m_folder.hand_over();
    std::vector<std::future<Outcome>> uploads;
    // Handed straight to the dispatcher with replies that fill a promise, because run() waits for
    // its answer and the second upload would not be sent while the first is held.
    for (std::size_t i = 0; i < count; ++i) {
        std::promise<Outcome> promise;
        uploads.push_back(promise.get_future());
        Json payload { { "args", { { "sessionId", remote_session }, { "localPath", disk.folder(i).string() },
                                     { "remotePath", m_folder / ("up-" + std::to_string(i)) }, { "transferId", transfer_id } } } };
        m_dispatcher->handle(ipc::Invocation { "sftp_upload", payload.dump(), m_page, std::make_unique<PromiseReply>(std::move(promise)) });
    }
    // Four: what the blocking pool runs at once.
    ASSERT_TRUE(disk.wait_until_held(std::min<std::size_t>(count, 4)));
    auto listing = call_command(*m_dispatcher, "sftp_list", Json { { "args", { { "sessionId", remote_session }, { "remotePath", m_folder.path() } } } },
        m_page, std::chrono::seconds(20));
    EXPECT_TRUE(listing.resolved && listing.value.contains("files")) << listing.error << listing.value.dump();
    // A wait of zero seconds just asks for the state. With no upload ready, the listing must have
    // been answered while the disk was still held.
    for (auto& upload : uploads)
        EXPECT_NE(upload.wait_for(std::chrono::seconds(0)), std::future_status::ready);

    disk.release();
    for (std::size_t i = 0; i < count; ++i) {
        // Checked before get(), which would block without limit on an upload that does not end.
        ASSERT_EQ(uploads[i].wait_for(std::chrono::seconds(20)), std::future_status::ready);
        auto const outcome = uploads[i].get();
        EXPECT_TRUE(outcome.resolved && outcome.value == ok) << outcome.error << outcome.value.dump();
        EXPECT_TRUE(fs::is_directory(m_folder / ("up-" + std::to_string(i))));
    }
}

TEST_F(Transfers, DownloadReplacesTheLocalFileAndReportsSizeZero)
{
    write_file(m_folder / "empty", "");
    write_file(local("target"), "old contents");
    EXPECT_EQ(download(remote_session, m_folder / "empty", local("target")), ok);
    EXPECT_EQ(fs::file_size(local("target")), 0u);
    // The closing event has a total of 1 but still 0 transferred, whereas an empty upload closes
    // with 1 of 1. The two directions cannot share one list of expected events.
    EXPECT_EQ(progress_events(), (std::vector { event(remote_session, "empty", 0, 0), event(remote_session, "empty", 0, 1, true) }));
    EXPECT_EQ(names_in(m_home.home()), std::vector<std::string> { "target" });
}

TEST_F(Transfers, MissingRemoteFileLeavesTheLocalDiskAlone)
{
    write_file(local("kept"), "mine");
    EXPECT_EQ(download(remote_session, m_folder / "missing", local("kept")), error("No such file: No such file"));
    EXPECT_EQ(read_file(local("kept")), "mine");
    EXPECT_EQ(names_in(m_home.home()), std::vector<std::string> { "kept" });
    // The download fails before there is a size to announce, so the opening event is missing and
    // the closing one carries zeros.
    EXPECT_EQ(progress_events(), (std::vector { event(remote_session, "missing", 0, 0, true) }));
}

TEST_F(Transfers, FailedDownloadKeepsTheExistingFileAndLeavesNoPart)
{
    // The peer gives the file a size of 1000000 and then refuses to read it, so the download fails
    // after it has been announced.
    add_scripted_session("failing", { "failing-read", "1000000" });
    write_file(local("kept"), "mine");
    EXPECT_EQ(download("failing", "/srv/big", local("kept")), error("Failure: read failed"));
    EXPECT_EQ(read_file(local("kept")), "mine");
    EXPECT_EQ(names_in(m_home.home()), std::vector<std::string> { "kept" });
    auto events = progress_events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), event("failing", "big", 0, 1000000));
    // The closing event of a failure falls back to 0 of 0, although the total was known by then.
    EXPECT_EQ(events.back(), event("failing", "big", 0, 0, true));
}

TEST_F(Transfers, DownloadCreatesTheDownloadsFolder)
{
    write_file(m_folder / "report.txt", "report");
    EXPECT_EQ(download(remote_session, m_folder / "report.txt", local("Downloads/report.txt")), ok);
    EXPECT_EQ(read_file(local("Downloads/report.txt")), "report");
    // Other missing folders are not made.
    EXPECT_EQ(download(remote_session, m_folder / "report.txt", local("Elsewhere/report.txt")), error("No such file or directory"));
}

// A download replaces only a regular file at its path; whatever else stands there (a link to a
// file of the home folder or beyond it, a dangling link, a folder) stays as it was, and the
// download takes the first unused name beside it.
TEST_F(Transfers, ADownloadNeverReachesThroughALinkAtItsPath)
{
    auto const downloads = local("Downloads");
    // make puts the obstacle at the target path, and lands_as is the name the download must take
    // instead. The number goes before the extension, so report.txt becomes report (1).txt. In the
    // last case y is a link and y (1) is taken as well, which leads to y (2). make is a
    // std::function because some of the lambdas capture, which a plain function pointer cannot
    // hold.
    struct Case {
        char const* name;
        std::function<void(fs::path const& at)> make;
        char const* lands_as;
    } const cases[] = {
        { "x", [&](fs::path const& at) { fs::create_symlink(local(".bashrc"), at); }, "x (1)" },
        { "hostname", [](fs::path const& at) { fs::create_symlink("/etc/hostname", at); }, "hostname (1)" },
        { "report.txt", [](fs::path const& at) { fs::create_symlink(at.parent_path() / "nowhere", at); }, "report (1).txt" },
        { "folder", [](fs::path const& at) { fs::create_directory(at); }, "folder (1)" },
        { "y",
            [&](fs::path const& at) {
                fs::create_symlink(local(".bashrc"), at);
                write_file(downloads / "y (1)", "an earlier download");
            },
            "y (2)" },
    };
    write_file(m_folder / "payload", "downloaded");
    auto const hostname = read_file("/etc/hostname");
    // m_folder is on this machine too, so the local session can read the payload under the same
    // path and must give the same results.
    for (auto const* session : { remote_session, local_session }) {
        for (auto const& c : cases) {
            // Starting from an empty folder matters because the cases run once for each session:
            // an x (1) left from the first round would push the second to x (2).
            fs::remove_all(downloads);
            fs::create_directory(downloads);
            write_file(local(".bashrc"), "the user's own");
            auto const at = downloads / c.name;
            c.make(at);
            // symlink_status looks at the entry itself. Following the link would report the
            // dangling one as not found both before and after, and would not notice if a link had
            // been replaced by a file of the same type as its target.
            auto const before = fs::symlink_status(at).type();
            EXPECT_EQ(download(session, m_folder / "payload", at), ok) << session << " " << c.name;
            EXPECT_EQ(read_file(downloads / c.lands_as), "downloaded") << session << " " << c.name;
            EXPECT_EQ(fs::symlink_status(at).type(), before) << session << " " << c.name;
            EXPECT_EQ(read_file(local(".bashrc")), "the user's own") << session << " " << c.name;
        }
        // The folder still holds the last case here, so this checks that the file which already
        // had the name y (1) kept its content.
        EXPECT_EQ(read_file(downloads / "y (1)"), "an earlier download") << session;
    }
    EXPECT_EQ(read_file("/etc/hostname"), hostname);
}

// Records when each event came, to see the throttling of a download's progress.
class TimedPage final : public ipc::PageLink {
public:
    struct Event {
        std::chrono::steady_clock::time_point at;
        Json payload;
    };

    void emit(std::string_view, Json payload) override
    {
        // Events can come from a thread of the runtime while the test's own thread waits, so both
        // emit() and events() take the lock.
        std::lock_guard lock(m_mutex);
        m_events.push_back({ std::chrono::steady_clock::now(), std::move(payload) });
    }
    // The download under test reports through emit(), so a page without channels is enough.
    std::shared_ptr<ipc::Channel> channel(std::uint64_t) override { return nullptr; }
    std::vector<Event> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
};

TEST_F(Transfers, DownloadProgressComesAtMostEvery100Milliseconds)
{
    constexpr std::uint64_t size = 5 * 1048576;
    // 160 reads of 32 KiB, each answered after 8 ms: over a second in all.
    add_scripted_session("slow", { "slow", std::to_string(size), "8" });
    auto page = std::make_shared<TimedPage>();
    auto outcome = call_command(*m_dispatcher, "sftp_download",
        { { "args", { { "sessionId", "slow" }, { "remotePath", "/srv/five.bin" }, { "localPath", local("five.bin").string() }, { "transferId", transfer_id } } } },
        page);
    ASSERT_TRUE(outcome.resolved);
    EXPECT_EQ(outcome.value, ok);
    EXPECT_EQ(read_file(local("five.bin")), pattern_bytes(size));

    auto events = page->events();
    // 160 replies of 8 ms take about 1.28 seconds, room for some twelve steps of 100 ms, so five
    // events is a cautious minimum.
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(events.front().payload, event("slow", "five.bin", 0, size));
    EXPECT_EQ(events.back().payload, event("slow", "five.bin", size, size, true));
    std::uint64_t previous = 0;
    // The closing event is left out of the check on gaps, since the file may be complete at any
    // moment after the last step.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_GE(events[i].at - events[i - 1].at, std::chrono::milliseconds(100)) << i;
        auto const transferred = events[i].payload["transferred"].get<std::uint64_t>();
        // Strictly more than before: a step without new bytes fails, and so does a first step that
        // still says 0.
        EXPECT_GT(transferred, previous);
        EXPECT_EQ(events[i].payload["total"], size);
        EXPECT_FALSE(events[i].payload.contains("done"));
        previous = transferred;
    }
}

TEST_F(Transfers, LocalPathsOutsideHomeAndTempAreRefusedWithoutEvents)
{
    fs::create_directory_symlink("/etc", local("etc-link"));
    auto const outside = std::string("Local path must be within the home directory or system temp");
    // The paths lead outside in different ways: directly, to a file that does not exist yet,
    // through a link in the home folder, and by climbing with .. even past a missing folder. The
    // length of 8 keeps the zero byte inside the string; built from the literal alone, it would
    // end at /tmp/a.
    struct Case {
        std::string path;
        std::string refusal;
    } const cases[] = {
        { "", "Invalid local path" },
        { std::string("/tmp/a\0b", 8), "Invalid local path" },
        { "/etc/hostname", outside },
        { "/var/lib/nothing-here/new", outside },
        { local("etc-link/hostname").string(), outside },
        { local("../../../../etc/hostname").string(), outside },
        { local("missing/../../../../../etc/new").string(), outside },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(upload(remote_session, c.path, m_folder / "x"), error(c.refusal)) << c.path;
        EXPECT_EQ(download(remote_session, m_folder / "x", c.path), error(c.refusal)) << c.path;
    }
    // A refused path leaves no trace at all, not even the closing event that a missing remote file
    // gets.
    EXPECT_TRUE(progress_events().empty());
    EXPECT_FALSE(fs::exists(m_folder / "x"));
}

TEST_F(Transfers, TempFolderCountsThroughALinkToIt)
{
    write_file(m_folder / "file", "through the link");
    // The place that the link leads to decides: this one ends in the temp folder and is accepted,
    // while the link to /etc in the test before is refused.
    fs::create_directory_symlink(fs::temp_directory_path(), local("temp-link"));
    // The process id keeps test runs that go on side by side from sharing a file in the common
    // temp folder.
    auto const name = "vantrel-link-test-" + std::to_string(getpid());
    EXPECT_EQ(download(remote_session, m_folder / "file", local("temp-link/" + name)), ok);
    EXPECT_EQ(read_file(fs::temp_directory_path() / name), "through the link");
    fs::remove(fs::temp_directory_path() / name);
}

TEST_F(Transfers, WithoutTransferIdNothingIsEmitted)
{
    write_file(local("quiet"), "q");
    // Goes through run() because the upload and download helpers put a transferId into the
    // arguments.
    EXPECT_EQ(run("sftp_upload", { { "sessionId", remote_session }, { "localPath", local("quiet") }, { "remotePath", m_folder / "quiet" } }), ok);
    EXPECT_EQ(run("sftp_download", { { "sessionId", remote_session }, { "remotePath", m_folder / "quiet" }, { "localPath", local("back") } }), ok);
    EXPECT_EQ(read_file(local("back")), "q");
    EXPECT_TRUE(progress_events().empty());
}

TEST_F(Transfers, MissingSessionIsReportedAfterThePathCheck)
{
    write_file(local("f"), "x");
    // The local path is an allowed one, so what the reply names is the missing session.
    EXPECT_EQ(upload("unknown", local("f"), "/x"), error("SFTP not connected"));
    EXPECT_EQ(download("unknown", "/x", local("f")), error("SFTP not connected"));
    EXPECT_TRUE(progress_events().empty());
}

// A refused last write fails the upload although the close, sent right behind it, is taken.
TEST_F(Transfers, RefusedCloseOrWriteFailsTheUpload)
{
    for (auto const* mode : { "close-fails", "write-fails" }) {
        // The mode doubles as the name of the session, which keeps the events of the two rounds
        // apart.
        add_scripted_session(mode, { mode });
        write_file(local("data"), "data");
        // mode is a pointer to characters; making the other side a std::string compares the text
        // and not the addresses.
        auto const refusal = mode == std::string("close-fails") ? "Failure: close failed" : "Failure: write failed";
        EXPECT_EQ(upload(mode, local("data"), "/srv/data"), error(refusal)) << mode;
        // No event claims the 4 bytes as sent: progress goes from 0 of 4 straight to the closing
        // event.
        EXPECT_EQ(progress_events(mode), (std::vector { event(mode, "data", 0, 4), event(mode, "data", 0, 0, true) })) << mode;
    }
}

TEST_F(Transfers, AFileThatCannotBeReadEndsTheFolderUploadAfterWhatCameBefore)
{
    fs::create_directory(local("tree"));
    for (char const* name : { "a", "b", "c", "d", "e" })
        write_file(local("tree") / name, "data");
    // The link is listed with the folder but leads nowhere, so opening it fails. It adds nothing
    // to the total, which stays at five files of 4 bytes, or 20.
    fs::create_symlink(local("nowhere"), local("tree/broken"));
    m_folder.hand_over();
    EXPECT_EQ(upload(remote_session, local("tree"), m_folder / "tree"), error(sftp::os_error_text(ENOENT)));
    // The files listed before the broken link are uploaded and reported before the failure.
    auto names = sftp::folder_names(local("tree"));
    ASSERT_TRUE(names);
    std::vector expected { event(remote_session, "tree", 0, 20) };
    // Files are sent in the order of the listing, so the expected events are built from the same
    // listing. done / 4 - 1 is the index of the file that brings the count to done: 4 gives 0 and
    // 8 gives 1. If broken is third, events for 4 and 8 are expected and the loop stops at 12. It
    // ends within the list because broken is one of the names.
    for (std::uint64_t done = 4; names.value()[done / 4 - 1] != "broken"; done += 4)
        expected.push_back(event(remote_session, "tree", done, 20));
    expected.push_back(event(remote_session, "tree", 0, 0, true));
    EXPECT_EQ(progress_events(), expected);
}

TEST_F(Transfers, ARefusedCloseOrWriteInAFolderLeavesTheLaterFilesUntouched)
{
    fs::create_directory(local("folder"));
    for (char const* name : { "a", "b", "c" })
        write_file(local("folder") / name, "data");
    for (auto const* mode : { "close-fails", "write-fails" }) {
        add_scripted_session(mode, { mode });
        // Drops the requests of the round before, so that the count of opens below is for this
        // mode alone.
        m_log->clear();
        auto const refusal = mode == std::string("close-fails") ? "Failure: close failed" : "Failure: write failed";
        EXPECT_EQ(upload(mode, local("folder"), "/srv/folder"), error(refusal)) << mode;
        // Three files of 4 bytes are announced as 12, and none is reported as sent because the
        // first one already fails.
        EXPECT_EQ(progress_events(mode), (std::vector { event(mode, "folder", 0, 12), event(mode, "folder", 0, 0, true) })) << mode;
        // The upload stopped at the first file: no other was opened, so none was truncated.
        EXPECT_EQ(m_log->count(sftp::MessageType::Open), 1u) << mode;
    }
}

TEST_F(Transfers, LocalSessionCopiesFilesButNotFolders)
{
    write_file(local("source"), "local copy");
    EXPECT_EQ(upload(local_session, local("source"), local("uploaded").string()), ok);
    EXPECT_EQ(read_file(local("uploaded")), "local copy");
    EXPECT_EQ(download(local_session, local("uploaded").string(), local("downloaded")), ok);
    EXPECT_EQ(read_file(local("downloaded")), "local copy");
    // A copy within the local session is reported by its closing event alone, with the 10 bytes of
    // the text as both numbers. The name follows the source of the copy, hence uploaded for the
    // download.
    EXPECT_EQ(progress_events(),
        (std::vector { event(local_session, "source", 10, 10, true), event(local_session, "uploaded", 10, 10, true) }));

    fs::create_directory(local("folder"));
    auto reply = upload(local_session, local("folder"), local("folder-copy").string());
    EXPECT_TRUE(reply.contains("error")) << reply.dump();
    // Still the two events of the file copies: the refused folder adds none.
    EXPECT_EQ(progress_events().size(), 2u);
}

}
}
