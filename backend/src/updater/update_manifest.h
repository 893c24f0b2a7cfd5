#pragma once

// The release manifest (latest.json) that the update endpoints serve:
//   { "version": "1.2.0", "notes": "...", "pub_date": "2026-12-16T10:00:00Z",
//     "platforms": { "linux-x86_64": { "url": "https://...", "signature": "<base64 of the .minisig file>",
//                                      "size": <bytes> } } }
// `notes`, `pub_date` and `size` may be left out; everything else is required.

#include "base/result.h"
#include "config/configuration.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::updater {

// The entry of `platforms` that this build installs.
inline constexpr char kPlatform[] = "linux-x86_64";

struct UpdateManifest {
    SemanticVersion version;
    std::string notes;
    std::string pub_date;
    std::string url;
    // Base64 of the whole minisign signature file of the package.
    std::string signature;
    // The package's length in bytes, when the manifest gives it.
    std::optional<std::uint64_t> size;
};

Result<UpdateManifest> parse_update_manifest(std::string_view text);

}
