#pragma once

// Installing a plugin from a package file, a package in memory, or an unpacked folder. All
// three end in one core: nothing to do when the same version is installed, else the new
// contents are assembled beside the store and swapped in only when complete and loadable, so
// a failed upgrade leaves the old version as it was.

#include "base/result.h"
#include "base/json.h"
#include "plugins/plugin_archive.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vantrel::plugins {

struct InstallReport {
    // The new package's manifest as parsed.
    Json manifest;
    // The same version was installed already; nothing changed.
    bool already_up_to_date { false };
    // A previous version with a readable version string was replaced.
    bool updated { false };
    // ... and it was greater than the new one.
    bool downgraded { false };
    std::optional<std::string> old_version;
};

// A `.vtplugin` file, or a folder holding `manifest.json` (or one sub-folder that does).
Result<InstallReport> install_from_path(std::filesystem::path const& path, ExtractLimits const& limits = {});

// The package bytes in standard base64; `file_name`, when given, must carry the extension.
Result<InstallReport> install_from_buffer(std::optional<std::string> const& file_name, std::string const& data_b64, ExtractLimits const& limits = {});

// The package bytes themselves.
Result<InstallReport> install_from_archive(std::string bytes, ExtractLimits const& limits = {});

}
