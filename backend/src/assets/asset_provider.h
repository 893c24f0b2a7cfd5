#pragma once

#include "assets/asset_tables.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vantrel::assets {

// Serves the files of an asset table; every get decompresses afresh (nothing is cached).
class AssetProvider {
public:
    explicit AssetProvider(AssetTables const& tables) : m_tables(tables) { }

    // The plain bytes of the asset; nothing when the key is absent or its data is corrupt.
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
    // Every entry, key and compressed bytes, in entry order.
    std::span<AssetEntry const> iter() const { return m_tables.assets.entries; }
    // The global script digests, then those stored for the page html_key.
    std::vector<std::string_view> csp_hashes(std::string_view html_key) const;

private:
    AssetTables m_tables;
};

}
