/*
 * Rebuilds a folder tree entry by entry, calling itself for each sub-folder and giving up at the
 * first error. What was copied up to then stays in the destination, so the caller has to clear it
 * away.
 */
#include "plugins/plugin_folder_copy.h"

#include "base/utf8.h"

#include <system_error>

namespace vantrel::plugins {

namespace fs = std::filesystem;

Result<Unit> copy_dir_recursive(fs::path const& source, fs::path const& destination)
{
    std::error_code error;
    fs::create_directories(destination, error);
    if (error)
        return fail(error.message());
    fs::directory_iterator entries(source, error);
    if (error)
        return fail(error.message());
    for (fs::directory_iterator end; entries != end; entries.increment(error)) {
        if (error)
            return fail(error.message());
        auto const& from = entries->path();
        auto const to = destination / from.filename();
        auto const status = entries->symlink_status(error);
        if (error)
            return fail(error.message());
        switch (status.type()) {
        case fs::file_type::directory:
            TRY_OK(copy_dir_recursive(from, to));
            break;
        case fs::file_type::regular:
            // With no overwrite option, a file already present at the target is an error.
            fs::copy_file(from, to, fs::copy_options::none, error);
            // The mask keeps only the nine rwx bits: 04755 arrives as 0755.
            if (!error)
                fs::permissions(to, status.permissions() & fs::perms::all, fs::perm_options::replace, error);
            if (error)
                return fail(error.message());
            break;
        case fs::file_type::symlink:
            return fail(to_utf8_lossy(from.string()) + " is a symbolic link, which is not copied");
        default:
            return fail(to_utf8_lossy(from.string()) + " is not a file or a folder");
        }
    }
    // A failed increment turns the iterator into the end iterator, which leaves the loop, so that
    // error is seen only here.
    if (error)
        return fail(error.message());
    return Unit {};
}

}
