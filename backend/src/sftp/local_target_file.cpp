/*
 * Builds the new contents of a file under a temporary name in the target's folder, then renames it
 * over the target. The order is `create`, then writes, each optionally followed by `start_flush`,
 * then `commit`. An object destroyed before a successful commit deletes its temporary file, which
 * `m_committed` decides. `m_written` and `m_flushed` count bytes from the start of the file and
 * steer the early flush.
 */
#include "sftp/local_target_file.h"

#include "sftp/local_file_system.h"
#include "sftp/local_transfer_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <random>
#include <vector>

namespace vantrel::sftp {

namespace {

// Unflushed bytes that make `start_flush` send them on.
constexpr std::uint64_t flush_step = 8 * 1024 * 1024;

// Leaves room for the suffix within the longest name a folder takes.
constexpr std::size_t longest_name_kept = 200;

std::string random_suffix()
{
    // One generator per thread, seeded once, so that calls need no lock.
    static thread_local std::mt19937_64 generator(std::random_device {}());
    constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (int i = 0; i < 10; ++i)
        suffix += digits[generator() % 36];
    return suffix;
}

}

Result<LocalTargetFile> LocalTargetFile::create(std::filesystem::path target)
{
    auto name = target.filename().string().substr(0, longest_name_kept);
    for (int attempt = 0; attempt < 16; ++attempt) {
        auto path = target.parent_path() / ("." + name + "." + random_suffix() + ".part");
        // O_EXCL refuses a name already taken, even by a link, so no existing file is written to.
        // Another suffix is then tried, up to 16 names in all.
        UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!file.valid()) {
            if (errno == EEXIST)
                continue;
            return fail(os_error_text(errno));
        }
        struct stat existing;
        // `fchmod` is not subject to the file-creation mask, unlike the mode given to `open`.
        if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
            ::fchmod(file.get(), existing.st_mode & 07777);
        return LocalTargetFile(std::move(target), std::move(path), std::move(file));
    }
    return fail(os_error_text(EEXIST));
}

LocalTargetFile::LocalTargetFile(std::filesystem::path target, std::filesystem::path path, UniqueFd file)
    : m_target(std::move(target))
    , m_path(std::move(path))
    , m_file(std::move(file))
{
}

// The moved-from object is marked committed, or its destructor would delete the file that now
// belongs to this one.
LocalTargetFile::LocalTargetFile(LocalTargetFile&& other) noexcept
    : m_target(std::move(other.m_target))
    , m_path(std::move(other.m_path))
    , m_file(std::move(other.m_file))
    , m_committed(std::exchange(other.m_committed, true))
    , m_written(other.m_written)
    , m_flushed(other.m_flushed)
{
}

LocalTargetFile::~LocalTargetFile()
{
    if (!m_committed)
        ::unlink(m_path.c_str());
}

Result<Unit> LocalTargetFile::write(std::span<std::string_view const> pieces)
{
    // One call for many pieces: a download brings them in tens of thousands.
    std::vector<iovec> left;
    for (auto piece : pieces) {
        if (!piece.empty())
            left.push_back(iovec { const_cast<char*>(piece.data()), piece.size() });
    }
    std::size_t first = 0;
    while (first < left.size()) {
        auto const count = ::writev(m_file.get(), left.data() + first, static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX)));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return fail(os_error_text(errno));
        }
        m_written += static_cast<std::uint64_t>(count);
        auto taken = static_cast<std::size_t>(count);
        // Passes over the pieces written whole, then moves into the one cut short. For pieces of 5
        // and 7 bytes and a count of 8, the first is done, 3 bytes remain in `taken`, and the
        // second goes on after them with 4 to go.
        while (first < left.size() && taken >= left[first].iov_len)
            taken -= left[first++].iov_len;
        if (taken > 0) {
            left[first].iov_base = static_cast<char*>(left[first].iov_base) + taken;
            left[first].iov_len -= taken;
        }
    }
    return Unit {};
}

void LocalTargetFile::start_flush()
{
    if (m_written - m_flushed < flush_step)
        return;
    // A failure here shows again in the flush of `commit`.
    ::sync_file_range(m_file.get(), static_cast<off_t>(m_flushed), static_cast<off_t>(m_written - m_flushed), SYNC_FILE_RANGE_WRITE);
    // Marks bytes handed on for writing, not bytes known to be on disk. After a start at 9 MiB the
    // next one comes at 17 MiB.
    m_flushed = m_written;
}

Result<Unit> LocalTargetFile::commit()
{
    // The disk's own failures (a full disk, an I/O error) show here, before the target goes.
    if (::fsync(m_file.get()) != 0 || ::close(m_file.release()) != 0)
        return fail(os_error_text(errno));
    // Both names lie in one folder, so the rename replaces the target in one step. If it fails,
    // `m_committed` stays false and the destructor removes the file.
    if (::rename(m_path.c_str(), m_target.c_str()) != 0)
        return fail(os_error_text(errno));
    m_committed = true;
    return Unit {};
}

void create_downloads_folder_for(std::filesystem::path const& target)
{
    // `downloads_folder` builds on the canonical home folder, so `target` has to be in resolved
    // form to match.
    auto downloads = downloads_folder();
    if (downloads && target.parent_path() == *downloads)
        ::mkdir(downloads->c_str(), 0777);
}

}
