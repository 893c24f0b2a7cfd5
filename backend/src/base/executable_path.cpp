/*
 * Resolves the running executable's path through /proc once and keeps it, falling back to the
 * /proc link itself when that cannot be read.
 */
#include "base/executable_path.h"

#include <system_error>

namespace vantrel {

std::filesystem::path const& executable_path()
{
    static std::filesystem::path const path = [] {
        std::error_code error;
        auto resolved = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::filesystem::path("/proc/self/exe") : resolved;
    }();
    return path;
}

}
