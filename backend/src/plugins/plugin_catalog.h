#pragma once

// What the store holds, and the changes short of installing: enabling, removal, code.

#include "base/result.h"
#include "base/json.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::plugins {

struct InstalledPlugin {
    std::filesystem::path dir;
    bool enabled;
    std::string installed_at;
    // `manifest.json` as parsed, not validated.
    Json manifest;
};

// Every folder of the store whose `manifest.json` parses, with the state of the manifest's
// id. Fails only when the store folder cannot be made.
Result<std::vector<InstalledPlugin>> list_plugins();

// "Invalid plugin ID" for an id that names no folder of the store; else the state write's text.
Result<Unit> toggle_plugin(std::string const& id, bool enabled);

// Removes the folder (the state entry stays when that fails), then the state entry.
Result<Unit> uninstall_plugin(std::string const& id);

// The main script's text of an enabled plugin, when `main` names a file inside its folder.
std::optional<std::string> read_plugin_code(std::string const& id);

}
