#pragma once

// Plugin packages made by the tests, hostile ones included: the zip library writes entry
// names and modes exactly as given.

#include "base/json.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace vantrel::testing {

struct PackageEntry {
    std::string name;
    std::string content;
    // Stored as Unix attributes (type and permission bits); 0 stores none.
    mode_t mode { 0 };
};

// A zip archive of the entries, in order; names ending in "/" are folders.
std::string make_zip(std::vector<PackageEntry> const& entries);

Json manifest_json(std::string const& id, std::string const& version, std::string const& main = "index.js");

// A package with a manifest and its main script.
std::string plugin_package(std::string const& id, std::string const& version, std::string const& code = "export default {};");

}
