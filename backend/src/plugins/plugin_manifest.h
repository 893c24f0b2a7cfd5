#pragma once

// The `manifest.json` of a plugin and the order of plugin versions.

#include "base/result.h"
#include "base/json.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::plugins {

struct ManifestIdentity {
    std::string id;
    std::string version;
    std::string main;
};

// `id`, `name`, `version` and `main` must be non-empty strings, then the id a valid one.
Result<ManifestIdentity> validate_manifest(Json const& manifest);

enum class VersionOrder {
    Less,
    Equal,
    Greater,
};

// Dot-separated signed integers, the first three positions compared; a piece that is not a
// plain (optionally signed) 64-bit decimal counts as 0.
VersionOrder compare_versions(std::string_view a, std::string_view b);

// The folder's `manifest.json` parsed, or nothing when it cannot be read or parsed.
std::optional<Json> read_manifest_file(std::filesystem::path const& folder);

}
