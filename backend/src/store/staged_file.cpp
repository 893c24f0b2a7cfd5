/*
 * Builds a file under a hidden random name in the target's own folder and puts it in the target's
 * place with one rename. The order is `create`, then any number of `write` and `flush` calls, then
 * one `commit`; destruction without a successful commit deletes the file. Names are made from one
 * prefix rule, which `is_staged_name_of` shares, so that leftovers can be recognised later.
 * Syncing the folder after the rename is a separate call, `sync_folder_of`, left to the caller.
 */
#include "store/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace vantrel::store {

namespace {

// Leaves room for the rest of the name within the longest name a folder takes.
constexpr std::size_t longest_name_kept = 200;

// One 64-bit number in hexadecimal. The format in `random_suffix` and the check in
// `is_staged_name_of` both depend on this width.
constexpr std::size_t random_digits = 16;

// A bare name such as "notes.txt" has an empty parent, and opening an empty path fails, so the
// current folder is named explicitly.
std::filesystem::path folder_of(std::filesystem::path const& path)
{
    auto parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

// Each thread has its own generator, so no lock is needed. The number need not be unique: O_EXCL
// in `create` detects a name already taken.
std::string random_suffix()
{
    thread_local std::mt19937_64 generator { std::random_device {}() };
    char text[random_digits + 1];
    // Padded with zeros to full width: 255 gives "00000000000000ff".
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
    return text;
}

// For the target "a.txt" and the tag "-new-" this gives ".a.txt-new-", to which `create` adds the
// digits and the suffix.
std::string staged_prefix(std::filesystem::path const& target, StagedFileForm const& form)
{
    return "." + target.filename().string().substr(0, longest_name_kept) + std::string(form.tag);
}

Failure failure_of(StagedFileForm const& form, StagedStep step, int error, std::filesystem::path const& path)
{
    if (form.describe)
        return fail(form.describe(step, error, path));
    return fail(std::generic_category().message(error));
}

}

Result<StagedFile> StagedFile::create(std::filesystem::path target, StagedFileForm form)
{
    auto const folder = folder_of(target);
    auto const prefix = staged_prefix(target, form);
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto path = folder / (prefix + random_suffix() + std::string(form.suffix));
        // O_EXCL makes the open fail on an existing name instead of writing into someone else's
        // file, and EEXIST leads to another draw. Other errors would come back with any name, so
        // they end the loop.
        UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, form.creation_mode));
        if (!file.valid()) {
            if (errno == EEXIST)
                continue;
            break;
        }
        // The arguments are moved from only once the open has succeeded, so retries and the
        // failure below the loop still find them whole. From here on the destructor removes the
        // file, also when `fchmod` fails.
        StagedFile staged(std::move(target), std::move(path), std::move(file), std::move(form));
        // The creation mask would narrow the mode asked for.
        if (staged.m_form.exact_mode && ::fchmod(staged.fd(), *staged.m_form.exact_mode) != 0)
            return failure_of(staged.m_form, StagedStep::Create, errno, folder);
        return staged;
    }
    return failure_of(form, StagedStep::Create, errno, folder);
}

StagedFile::StagedFile(std::filesystem::path target, std::filesystem::path path, UniqueFd file, StagedFileForm form)
    : m_target(std::move(target))
    , m_path(std::move(path))
    , m_file(std::move(file))
    , m_form(std::move(form))
{
}

// The moved-from object is marked committed, otherwise its destructor would unlink the file that
// now belongs to the new object.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : m_target(std::move(other.m_target))
    , m_path(std::move(other.m_path))
    , m_file(std::move(other.m_file))
    , m_form(std::move(other.m_form))
    , m_committed(std::exchange(other.m_committed, true))
{
}

StagedFile::~StagedFile()
{
    if (!m_committed)
        ::unlink(m_path.c_str());
}

Result<Unit> StagedFile::write(std::span<std::string_view const> pieces)
{
    // One call for many pieces: a download brings them in tens of thousands.
    std::vector<iovec> left;
    for (auto piece : pieces) {
        // `iovec` takes a non-const pointer, but `writev` only reads through it. Empty pieces are
        // dropped, so a list of nothing else makes no call.
        if (!piece.empty())
            left.push_back(iovec { const_cast<char*>(piece.data()), piece.size() });
    }
    std::size_t first = 0;
    while (first < left.size()) {
        // The system refuses more than IOV_MAX entries in one call, so a longer list goes out in
        // several rounds.
        auto const count = ::writev(m_file.get(), left.data() + first, static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX)));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return failure_of(m_form, StagedStep::Write, errno, m_path);
        }
        auto taken = static_cast<std::size_t>(count);
        // A call may take less than it was given. With pieces of 5 and 3 bytes and 6 taken, the
        // first is passed over, 1 byte is left in `taken`, and the second resumes at its byte 1
        // with 2 to go.
        while (first < left.size() && taken >= left[first].iov_len)
            taken -= left[first++].iov_len;
        if (taken > 0) {
            left[first].iov_base = static_cast<char*>(left[first].iov_base) + taken;
            left[first].iov_len -= taken;
        }
    }
    return Unit {};
}

Result<Unit> StagedFile::flush()
{
    if (::fdatasync(m_file.get()) != 0)
        return failure_of(m_form, StagedStep::Flush, errno, m_path);
    return Unit {};
}

Result<Unit> StagedFile::commit()
{
    // The disk's own failures (a full disk, an I/O error) show here, before the target goes.
    if (::fsync(m_file.get()) != 0 || !m_file.close())
        return failure_of(m_form, StagedStep::Flush, errno, m_path);
    if (::rename(m_path.c_str(), m_target.c_str()) != 0)
        return failure_of(m_form, StagedStep::Replace, errno, m_target);
    // Set after the rename alone, so a failure in an earlier step still leaves the removal to the
    // destructor.
    m_committed = true;
    return Unit {};
}

bool is_staged_name_of(std::string_view name, std::filesystem::path const& target, StagedFileForm const& form)
{
    auto const prefix = staged_prefix(target, form);
    // The exact length is checked first, which keeps prefix, digits and suffix from overlapping
    // and the `substr` below within range.
    if (name.size() != prefix.size() + random_digits + form.suffix.size() || !name.starts_with(prefix) || !name.ends_with(form.suffix))
        return false;
    auto const digits = name.substr(prefix.size(), random_digits);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<mode_t> regular_file_mode(std::filesystem::path const& target)
{
    struct stat info;
    // `stat` follows symbolic links, so a link to a regular file gives that file's mode. The mask
    // drops the type bits: 0100644 becomes 0644.
    if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return info.st_mode & 07777;
    return std::nullopt;
}

Result<Unit> sync_folder_of(std::filesystem::path const& file)
{
    UniqueFd folder(::open(folder_of(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return fail(std::strerror(errno));
    // Some file systems cannot sync a folder at all; the rename itself has happened.
    if (::fsync(folder.get()) != 0 && errno != EINVAL)
        return fail(std::strerror(errno));
    return Unit {};
}

}
