#pragma once

// The static tables of the embedded UI files, generated at build time.

#include "assets/perfect_hash.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace vantrel::assets {

struct AssetEntry {
    // The file's path in the UI build output, with a leading "/": "/index.html".
    std::string_view key;
    // The file's bytes as a raw brotli stream.
    std::span<std::uint8_t const> compressed;
};

struct PageDigestsEntry {
    // An HTML asset key.
    std::string_view key;
    // Content-security-policy digests of that page's inline scripts.
    std::span<std::string_view const> digests;
};

// Descriptors only: copying them copies no file data.
struct AssetTables {
    PerfectHashMap<AssetEntry> assets;
    // One "'sha256-...'" expression per script asset, in the order the build found them.
    std::span<std::string_view const> script_digests;
    PerfectHashMap<PageDigestsEntry> page_digests;
};

// Defined by the sources the embed tool generates; only the executable links them.
AssetTables const& embedded_asset_tables();

}
