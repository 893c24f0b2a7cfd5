/*
 * Confines local transfer paths to the home and temporary folders and picks the file that a
 * download writes. `validate_local_transfer_path` resolves the path first and only then compares
 * it with the two roots, since a comparison of unresolved text would miss links and "..". The
 * comparison with the Downloads folder in `create_local_target` relies on that resolved form too.
 */
#include "sftp/local_transfer_path.h"

#include "store/data_dir.h"

#include <sys/stat.h>

#include <optional>
#include <vector>

namespace vantrel::sftp {

namespace {

bool path_exists(std::filesystem::path const& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

// Canonical when possible, else as the platform gives it.
std::filesystem::path canonical_or_given(std::filesystem::path const& path)
{
    std::error_code error;
    auto canonical = std::filesystem::canonical(path, error);
    return error ? path : canonical;
}

// Compares whole components, so "/home/user" does not lie within "/home/u". A path equal to the
// root does.
bool lies_within(std::filesystem::path const& path, std::filesystem::path const& root)
{
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        // A trailing separator of the root shows as an empty last element.
        if (r->empty() && std::next(r) == root.end())
            return true;
        if (p == path.end() || *p != *r)
            return false;
    }
    return true;
}

// The canonical form of the deepest existing ancestor, followed by the rest; ".." in the rest
// could lead anywhere once made, so it is refused.
Result<std::filesystem::path> resolve_existing_part(std::filesystem::path const& absolute)
{
    std::vector<std::filesystem::path> components(absolute.begin(), absolute.end());
    std::size_t existing = components.size();
    std::filesystem::path prefix;
    // Shortens the path from its end until something exists. For "/home/u/new/x" with only
    // "/home/u" there, `existing` drops from 5 to 3 (the "/" counts as one), and "new" and "x" are
    // appended below.
    for (; existing > 0; --existing) {
        prefix.clear();
        for (std::size_t i = 0; i < existing; ++i)
            prefix /= components[i];
        if (path_exists(prefix))
            break;
    }
    std::error_code error;
    auto resolved = std::filesystem::canonical(prefix, error);
    if (error)
        return fail(outside_allowed_folders_text);
    for (std::size_t i = existing; i < components.size(); ++i) {
        auto const& component = components[i];
        if (component == "..")
            return fail(outside_allowed_folders_text);
        if (component.empty() || component == ".")
            continue;
        resolved /= component;
    }
    return resolved;
}

// An empty name (after a trailing slash), "." and ".." stand for a folder named elsewhere in the
// path, so such a path is resolved whole even with `LastLink::Keep`.
bool is_plain_name(std::filesystem::path const& name)
{
    return !name.empty() && name != "." && name != "..";
}

}

Result<std::filesystem::path> validate_local_transfer_path(std::string_view text, LastLink last_link)
{
    // System calls would see only the part before a NUL, not the text that was checked.
    if (text.empty() || text.find('\0') != std::string_view::npos)
        return fail("Invalid local path");
    std::error_code error;
    auto absolute = std::filesystem::absolute(std::filesystem::path(text), error);
    if (error)
        return fail("Invalid local path");

    auto const name = absolute.filename();
    auto const keep_name = last_link == LastLink::Keep && is_plain_name(name);
    // With `Keep` only the folder is resolved and the name is put back untouched, so a link there
    // stays a link in the result.
    TRY(auto resolved, resolve_existing_part(keep_name ? absolute.parent_path() : absolute));
    if (keep_name)
        resolved /= name;

    // Both roots are made canonical because `resolved` is: a root reached through a link would not
    // match otherwise. `error` tells whether the system named a temporary folder.
    auto temp = canonical_or_given(std::filesystem::temp_directory_path(error));
    if (!error && lies_within(resolved, temp))
        return resolved;
    if (auto home = store::home_dir(); home && lies_within(resolved, canonical_or_given(*home)))
        return resolved;
    return fail(outside_allowed_folders_text);
}

std::filesystem::path download_target_path(std::filesystem::path const& path)
{
    struct stat status;
    // `lstat` sees the link itself, so a link that leads nowhere still counts as taken.
    if (::lstat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return path;
    auto const stem = path.stem().string();
    auto const extension = path.extension().string();
    for (unsigned number = 1;; ++number) {
        // "a.tar.gz" becomes "a.tar (1).gz", since only the last suffix is the extension.
        auto candidate = path.parent_path() / (stem + " (" + std::to_string(number) + ")" + extension);
        if (::lstat(candidate.c_str(), &status) != 0)
            return candidate;
    }
}

std::optional<std::filesystem::path> downloads_folder()
{
    auto home = store::home_dir();
    if (!home)
        return std::nullopt;
    return canonical_or_given(*home) / "Downloads";
}

Result<store::StagedFile> create_local_target(std::filesystem::path const& target)
{
    auto downloads = downloads_folder();
    // Only "Downloads" itself is made, not its parents. The folder may already exist, so the
    // result of `mkdir` is not looked at.
    if (downloads && target.parent_path() == *downloads)
        ::mkdir(downloads->c_str(), 0777);
    return store::StagedFile::create(target, store::StagedFileForm { ".", ".part", 0666, store::regular_file_mode(target), nullptr });
}

}
