// The download's background writer on real files: what it took is on disk, in order, when it
// says it is done, a failing disk stops the download with the disk's own text, and a disk that
// is slow to take what was written holds neither the writes nor the network before the limits.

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

// A disk that writes out nothing until it is let go, and the ranges it was asked for.
class HeldDisk {
public:
    struct Range {
        std::uint64_t from;
        std::uint64_t to;
        bool operator==(Range const&) const = default;
    };

    sftp::PieceWriterFlush flush()
    {
        return { [this](std::uint64_t from, std::uint64_t to) { record(m_started, from, to); },
            [this](std::uint64_t from, std::uint64_t to) {
                std::unique_lock lock(m_mutex);
                m_released.wait(lock, [this] { return m_let_go; });
                m_waited.push_back({ from, to });
            } };
    }
    void let_go()
    {
        std::lock_guard lock(m_mutex);
        m_let_go = true;
        m_released.notify_all();
    }
    std::vector<Range> started() const { return copy(m_started); }
    std::vector<Range> waited() const { return copy(m_waited); }

private:
    void record(std::vector<Range>& ranges, std::uint64_t from, std::uint64_t to)
    {
        std::lock_guard lock(m_mutex);
        ranges.push_back({ from, to });
    }
    std::vector<Range> copy(std::vector<Range> const& ranges) const
    {
        std::lock_guard lock(m_mutex);
        return ranges;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_let_go { false };
    std::vector<Range> m_started;
    std::vector<Range> m_waited;
};

// One range after the other from the start of the file, up to `end` at least.
void expect_contiguous(std::vector<HeldDisk::Range> const& ranges, std::uint64_t end)
{
    std::uint64_t reached = 0;
    for (auto const& range : ranges) {
        EXPECT_EQ(range.from, reached);
        EXPECT_GT(range.to, range.from);
        reached = range.to;
    }
    EXPECT_GE(reached, end);
}

TEST(PieceWriter, AHeldDiskHoldsTheWritesOnlyBeyondTheUnflushedLimit)
{
    TempHome home;
    sftp::PieceWriterLimits const limits { 4 * piece_size, 16 * piece_size, 2 * piece_size };
    // More than the writer takes while nothing goes out to the disk.
    constexpr std::size_t count = 64;
    auto target = sftp::create_local_target(home.home() / "download.bin");
    ASSERT_TRUE(target) << target.error();
    HeldDisk disk;
    PieceWriter writer(target.value(), limits, disk.flush());
    std::atomic<std::size_t> accepted { 0 };
    auto task = start_task(write_pieces(writer, count, &accepted));

    // Taken while the disk holds everything: the unflushed limit in the file, and the queue
    // but its last piece in memory, which waits for room.
    auto const most_taken = (limits.most_unflushed + limits.most_queued) / piece_size - 1;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (accepted < most_taken && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (accepted < most_taken) {
        disk.let_go();
        (void)task.get();
        FAIL() << "the writer took " << accepted << " pieces while the disk held them";
    }
    auto const size = std::filesystem::file_size(target.value().path());
    EXPECT_GE(size, limits.most_unflushed);
    // One batch (the queue) beyond the limit at most.
    EXPECT_LE(size, limits.most_unflushed + limits.most_queued + piece_size);
    EXPECT_LE(accepted, (limits.most_unflushed + limits.most_queued + piece_size) / piece_size + 1);
    EXPECT_FALSE(task.ready_within(std::chrono::milliseconds(0)));

    disk.let_go();
    auto done = task.get();
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(accepted, count);
    EXPECT_TRUE(file_text(target.value().path()) == expected_text(count));
    // Everything but the last step is out on the disk before the commit's flush.
    expect_contiguous(disk.started(), count * piece_size - limits.flush_step);
    expect_contiguous(disk.waited(), count * piece_size - limits.flush_step);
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
