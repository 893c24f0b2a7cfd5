#pragma once

// A folder of built UI files, compressed and laid out as an asset table: what the embed tool
// writes into the executable, and what can be served straight from memory.

#include "base/result.h"
#include "assets/asset_tables.h"
#include "assets/perfect_hash.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace vantrel::assets {

struct BundledAsset {
    std::string key;
    std::size_t plain_size;
    std::vector<std::uint8_t> compressed;
};

class AssetBundle {
public:
    // Every regular file below folder, walked depth first in byte order of the names.
    static Result<AssetBundle> from_folder(std::filesystem::path const& folder);

    AssetBundle(AssetBundle&&) = default;
    AssetBundle& operator=(AssetBundle&&) = default;
    // The table views point into this object.
    AssetBundle(AssetBundle const&) = delete;
    AssetBundle& operator=(AssetBundle const&) = delete;

    std::uint64_t hash_key() const { return m_layout.hash_key; }
    std::span<Displacement const> displacements() const { return m_layout.displacements; }
    // In entry order.
    std::span<BundledAsset const> assets() const { return m_assets; }
    // One per script, in walk order.
    std::span<std::string const> script_digests() const { return m_script_digests; }

    // Tables over this bundle's own memory, valid while it lives; no per-page digests.
    AssetTables tables() const;

private:
    AssetBundle(PerfectHashLayout layout, std::vector<BundledAsset> assets, std::vector<std::string> script_digests);

    PerfectHashLayout m_layout;
    std::vector<BundledAsset> m_assets;
    std::vector<std::string> m_script_digests;
    std::vector<AssetEntry> m_entry_views;
    std::vector<std::string_view> m_digest_views;
};

}
