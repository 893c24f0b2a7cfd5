/*
 * Decides whether a private key may be read from a path by resolving it and the home folder to
 * canonical form and comparing their components, with a comparison of the written form for a path
 * that does not resolve.
 */
#include "ssh/key_path.h"

#include "store/data_dir.h"

#include <filesystem>
#include <optional>

namespace vantrel::ssh {

namespace {

constexpr char const* outside_home = "Private key path must be within the home directory";

std::optional<std::filesystem::path> canonical_form(std::filesystem::path const& path)
{
    std::error_code error;
    auto resolved = std::filesystem::canonical(path, error);
    if (error)
        return std::nullopt;
    return resolved;
}

// Whole components only: "/home/me2" does not lie within "/home/me".
bool lies_within(std::filesystem::path const& path, std::filesystem::path const& folder)
{
    // Walks both paths in step: for "/home/me/.ssh/id" and "/home/me" the components "/", "home"
    // and "me" match and the folder runs out first, so the answer is true. The folder itself
    // passes too.
    auto p = path.begin();
    for (auto const& component : folder) {
        if (component.empty())
            continue;  // a trailing separator
        if (p == path.end() || *p != component)
            return false;
        ++p;
    }
    return true;
}

}

Result<Unit> validate_private_key_path(std::string const& path)
{
    if (path.find('\0') != std::string::npos)
        return fail("Private key path contains invalid characters");
    auto home = store::home_dir();
    if (!home)
        return fail(outside_home);
    auto const canonical_home = canonical_form(*home).value_or(home->lexically_normal());
    if (auto key = canonical_form(path))
        return lies_within(*key, canonical_home) ? Result<Unit>(Unit {}) : fail(outside_home);
    // A key that does not exist cannot be read through a link; it is checked as written.
    auto const written = std::filesystem::path(path).lexically_normal();
    // An unresolved relative path has no folder to be compared with, so it is refused.
    if (written.is_absolute() && (lies_within(written, home->lexically_normal()) || lies_within(written, canonical_home)))
        return Unit {};
    return fail(outside_home);
}

}
