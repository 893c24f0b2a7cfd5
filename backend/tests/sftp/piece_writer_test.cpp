// The download's background writer on real files: what it took is on disk, in order, when it
// says it is done, a failing disk (a write or a flush) stops the download with the disk's own
// text, and a disk slow to flush holds neither the writes nor the network before the limits.

#include "run_task.h"

#include "sftp/local_file_system.h"
#include "sftp/local_transfer_path.h"
#include "sftp/piece_writer.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace vantrel::testing {
namespace {

using sftp::DataChunk;
using sftp::PieceWriter;

constexpr std::size_t piece_size = 256 * 1024;

// A piece as a READ reply holds it: behind a header that is not part of the file.
DataChunk piece(std::size_t index)
{
    std::string const header = "header";
    return DataChunk { header + std::string(piece_size, static_cast<char>('a' + index % 26)), header.size(), piece_size };
}

std::string file_text(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Queues the pieces, then waits for the writer; answers the first failure. Made beforehand,
// they come faster than the disk takes them, as from a fast network.
// `accepted` counts the pieces the writer took.
asio::awaitable<Result<Unit>> write_pieces(PieceWriter& writer, std::size_t count, std::atomic<std::size_t>* accepted = nullptr)
{
    std::vector<DataChunk> pieces;
    for (std::size_t index = 0; index < count; ++index)
        pieces.push_back(piece(index));
    for (auto& next : pieces) {
        auto written = co_await writer.write(std::move(next));
        if (!written) {
            co_await writer.finish();
            co_return written;
        }
        if (accepted)
            ++*accepted;
    }
    co_return co_await writer.finish();
}

std::string expected_text(std::size_t count)
{
    std::string expected;
    for (std::size_t index = 0; index < count; ++index)
        expected += piece(index).bytes();
    return expected;
}

TEST(PieceWriter, EverythingTakenIsOnDiskInOrderWhenItIsDone)
{
    TempHome home;
    // Less than the writer queues before it holds the network back (all queued while the first
    // write is under way), and more.
    for (std::size_t const count : { 2, 28, 48 }) {
        SCOPED_TRACE(count);
        auto const expected = expected_text(count);
        auto target = sftp::create_local_target(home.home() / "download.bin");
        ASSERT_TRUE(target) << target.error();
        PieceWriter writer(target.value());
        auto done = run_task(write_pieces(writer, count));
        ASSERT_TRUE(done) << done.error();
        // Looked at before the commit: no write may still be under way.
        EXPECT_EQ(std::filesystem::file_size(target.value().path()), expected.size());
        EXPECT_TRUE(file_text(target.value().path()) == expected);
    }
}

// A disk that flushes nothing until it is let go, then fails its flushes once told to, and
// the offsets it was asked to flush up to.
class HeldDisk {
public:
    sftp::PieceWriterFlush flush()
    {
        return [this](std::uint64_t up_to) -> Result<Unit> {
            std::unique_lock lock(m_mutex);
            m_released.wait(lock, [this] { return m_let_go; });
            m_flushed.push_back(up_to);
            if (m_failing)
                return fail(sftp::os_error_text(EIO));
            return Unit {};
        };
    }
    void let_go(bool failing = false)
    {
        std::lock_guard lock(m_mutex);
        m_let_go = true;
        m_failing = failing;
        m_released.notify_all();
    }
    std::vector<std::uint64_t> flushed() const
    {
        std::lock_guard lock(m_mutex);
        return m_flushed;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_let_go { false };
    bool m_failing { false };
    std::vector<std::uint64_t> m_flushed;
};

// Flushes cover ever more of the file, up to `end` at least.
void expect_growing(std::vector<std::uint64_t> const& flushed, std::uint64_t end)
{
    std::uint64_t reached = 0;
    for (auto const up_to : flushed) {
        EXPECT_GT(up_to, reached);
        reached = up_to;
    }
    EXPECT_GE(reached, end);
}

// Waits (bounded) until the writer took `count` pieces.
bool accepted_within(std::atomic<std::size_t> const& accepted, std::size_t count)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (accepted < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return accepted >= count;
}

// The writer, with small limits, taking more pieces than it may while nothing is flushed.
class HeldDiskWrites : public ::testing::Test {
protected:
    static constexpr sftp::PieceWriterLimits limits { 4 * piece_size, 16 * piece_size, 2 * piece_size };
    static constexpr std::size_t count = 64;

    void SetUp() override { ASSERT_TRUE(m_target) << m_target.error(); }

    RunningTask<Result<Unit>> start()
    {
        m_writer.emplace(m_target.value(), limits, disk.flush());
        return start_task(write_pieces(*m_writer, count, &accepted));
    }
    std::filesystem::path path() const { return m_target.value().path(); }

    HeldDisk disk;
    std::atomic<std::size_t> accepted { 0 };

private:
    TempHome m_home;
    Result<store::StagedFile> m_target { sftp::create_local_target(m_home.home() / "download.bin") };
    std::optional<PieceWriter> m_writer;
};

TEST_F(HeldDiskWrites, HoldTheWritesOnlyBeyondTheUnflushedLimit)
{
    auto task = start();
    // Taken while the disk holds everything: the unflushed limit in the file, and the queue
    // but its last piece in memory, which waits for room.
    auto const most_taken = (limits.most_unflushed + limits.most_queued) / piece_size - 1;
    if (!accepted_within(accepted, most_taken)) {
        disk.let_go();
        (void)task.get();
        FAIL() << "the writer took " << accepted << " pieces while the disk held them";
    }
    auto const size = std::filesystem::file_size(path());
    EXPECT_GE(size, limits.most_unflushed);
    // One batch (the queue) beyond the limit at most.
    EXPECT_LE(size, limits.most_unflushed + limits.most_queued + piece_size);
    EXPECT_LE(accepted, (limits.most_unflushed + limits.most_queued + piece_size) / piece_size + 1);
    EXPECT_FALSE(task.ready_within(std::chrono::milliseconds(0)));

    disk.let_go();
    auto done = task.get();
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(accepted, count);
    EXPECT_TRUE(file_text(path()) == expected_text(count));
    // Everything but the last step is flushed before the commit's flush.
    expect_growing(disk.flushed(), count * piece_size - limits.flush_step);
}

// The system reports a failed flush once only: the writer must end on it, or the commit's own
// flush would succeed and put a file with lost writes in place.
TEST_F(HeldDiskWrites, EndOnAFailedFlushWithItsText)
{
    auto task = start();
    // The first flush fails once the writes are well under way.
    bool const under_way = accepted_within(accepted, limits.most_unflushed / piece_size);
    disk.let_go(true);
    ASSERT_TRUE(under_way);
    auto done = task.get();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), sftp::os_error_text(EIO));
    EXPECT_EQ(disk.flushed().size(), 1u);
    // Taken after the failure: a queue's worth at most.
    EXPECT_LE(accepted, (limits.most_unflushed + 2 * limits.most_queued) / piece_size + 1);
}

TEST(PieceWriter, AFailingDiskEndsTheWritesWithItsText)
{
    TempHome home;
    // Files may grow to 1 MiB only: the fifth piece fails as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit original {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    rlimit const limit { 1024 * 1024, original.rlim_max };
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    auto target = sftp::create_local_target(home.home() / "download.bin");
    ASSERT_TRUE(target) << target.error();
    PieceWriter writer(target.value());
    auto done = run_task(write_pieces(writer, 64));
    ::setrlimit(RLIMIT_FSIZE, &original);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), sftp::os_error_text(EFBIG));
}

}
}
