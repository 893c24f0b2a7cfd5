// The download's background writer on real files: what it took is on disk, in order, when it
// says it is done, and a failing disk stops the download with the disk's own text.

#include "run_task.h"

#include "sftp/local_file_system.h"
#include "sftp/local_transfer_path.h"
#include "sftp/piece_writer.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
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
asio::awaitable<Result<Unit>> write_pieces(PieceWriter& writer, std::size_t count)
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
    }
    co_return co_await writer.finish();
}

TEST(PieceWriter, EverythingTakenIsOnDiskInOrderWhenItIsDone)
{
    TempHome home;
    // Less than the writer queues before it holds the network back (all queued while the first
    // write is under way), and more.
    for (std::size_t const count : { 2, 28, 48 }) {
        SCOPED_TRACE(count);
        std::string expected;
        for (std::size_t index = 0; index < count; ++index)
            expected += piece(index).bytes();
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
