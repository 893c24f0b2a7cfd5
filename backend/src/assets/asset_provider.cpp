/*
 * Looks assets up by key in the tables it was given, decompressing file data on request.
 */
#include "assets/asset_provider.h"

#include "assets/brotli_codec.h"

namespace vantrel::assets {

std::optional<std::vector<std::uint8_t>> AssetProvider::get(std::string_view key) const
{
    AssetEntry const* entry = m_tables.assets.find(key);
    if (!entry)
        return std::nullopt;
    return brotli_decompress(entry->compressed);
}

std::vector<std::string_view> AssetProvider::csp_hashes(std::string_view html_key) const
{
    // These views point into the tables' memory and must not outlive it. A page without an entry
    // of its own gets just the global digests.
    std::vector<std::string_view> hashes(m_tables.script_digests.begin(), m_tables.script_digests.end());
    if (PageDigestsEntry const* page = m_tables.page_digests.find(html_key))
        hashes.insert(hashes.end(), page->digests.begin(), page->digests.end());
    return hashes;
}

}
