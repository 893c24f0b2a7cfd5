#pragma once

// Where installed plugins live in the application data folder, and how an id names one.

#include "base/result.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace vantrel::plugins {

// Not empty, not "." or "..", and no "/", "\" or NUL; nothing else is restricted.
bool is_valid_plugin_id(std::string_view id);

// The data folder (made to exist) joined with "plugins-state.json".
Result<std::filesystem::path> plugin_state_path();

// "<data folder>/plugins", made to exist with its parents.
Result<std::filesystem::path> plugins_dir();

// "<data folder>/plugins-staging", made to exist: new plugin contents are assembled here and
// renamed into the store only when complete. It lies beside the store, so the rename stays on
// one file system, and outside it, so a half-built folder is never listed.
Result<std::filesystem::path> plugins_staging_dir();

// The folder of a plugin id inside the store, or nothing for an invalid id or a store that
// cannot be made.
std::optional<std::filesystem::path> resolve_plugin_dir(std::string_view id);

// `folder` joined with `relative`, every link and "."/".." resolved, when that names an
// existing regular file inside `folder` (itself resolved); nothing otherwise.
std::optional<std::filesystem::path> contained_regular_file(std::filesystem::path const& folder, std::string_view relative);

}
