/*
 * Turns a folder into compressed assets in the order a perfect hash demands. The walk collects
 * keys and paths, from_folder then reads, digests and compresses each file, and the hash layout
 * decides the final order. The constructor builds views over the owned data, and tables() hands
 * these out without copying file contents.
 */
#include "assets/asset_bundle.h"

#include "assets/brotli_codec.h"
#include "assets/script_digest.h"

#include <algorithm>
#include <fstream>

namespace vantrel::assets {

namespace {

// Quality 11 needs about a second per megabyte of script (half a minute for the whole UI);
// 9 is some thirty times faster, for output about 15% larger.
constexpr int compression_quality = 9;

struct FoundFile {
    std::string key;
    std::filesystem::path path;
};

// Appends to found, recursing with the folder's name added to the prefix, so "index.js" in
// "assets" gets the key "/assets/index.js". The first error ends the walk, and found may then be
// partly filled.
Result<Unit> collect_files(std::filesystem::path const& folder, std::string const& key_prefix, std::vector<FoundFile>& found)
{
    std::error_code error;
    std::vector<std::filesystem::directory_entry> entries;
    // The error_code forms do not throw; a failed open or step ends the loop, and the check after
    // it reports the failure.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    if (error)
        return fail("cannot read folder " + folder.string() + ": " + error.message());
    // Directory iteration has no specified order. Sorting makes the walk, and with it the digest
    // order, the same on each machine.
    std::sort(entries.begin(), entries.end(), [](auto const& a, auto const& b) {
        return a.path().filename().native() < b.path().filename().native();
    });

    for (auto const& entry : entries) {
        std::string const key = key_prefix + entry.path().filename().native();
        if (entry.is_directory(error)) {
            if (auto walked = collect_files(entry.path(), key + "/", found); !walked)
                return walked;
        } else if (entry.is_regular_file(error)) {
            found.push_back({ key, entry.path() });
        }
        if (error)
            return fail("cannot read " + entry.path().string() + ": " + error.message());
    }
    return Unit {};
}

Result<std::vector<std::uint8_t>> read_file(std::filesystem::path const& path)
{
    std::error_code error;
    auto const size = std::filesystem::file_size(path, error);
    std::ifstream file(path, std::ios::binary);
    // file_size returns a huge value on failure, so it must not reach the allocation. An empty
    // file is valid and gives an empty vector.
    std::vector<std::uint8_t> bytes(error ? 0 : size);
    if (error || !file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return fail("cannot read file " + path.string());
    return bytes;
}

}

Result<AssetBundle> AssetBundle::from_folder(std::filesystem::path const& folder)
{
    std::vector<FoundFile> files;
    TRY_OK(collect_files(folder, "/", files));

    std::vector<std::string> keys;
    std::vector<BundledAsset> walked_assets;
    std::vector<std::string> script_digests;
    for (FoundFile const& file : files) {
        TRY(auto plain, read_file(file.path));
        // The digest covers the plain bytes, because a browser hashes the script it receives after
        // decompression.
        if (file.key.ends_with(".js"))
            script_digests.push_back(csp_script_digest(plain));
        keys.push_back(file.key);
        walked_assets.push_back({ file.key, plain.size(), brotli_compress(plain, compression_quality) });
    }

    PerfectHashLayout layout = build_perfect_hash(keys);
    std::vector<BundledAsset> entries;
    entries.reserve(walked_assets.size());
    // order[i] is the walk index of entry i: an order of 2, 0, 1 puts the third walked file first.
    // Assets are moved out, so an index must not occur twice. Keys and digests stay in walk order.
    for (std::size_t walked_index : layout.order)
        entries.push_back(std::move(walked_assets[walked_index]));
    return AssetBundle(std::move(layout), std::move(entries), std::move(script_digests));
}

AssetBundle::AssetBundle(PerfectHashLayout layout, std::vector<BundledAsset> assets, std::vector<std::string> script_digests)
    : m_layout(std::move(layout))
    , m_assets(std::move(assets))
    , m_script_digests(std::move(script_digests))
{
    // The views point at the members, not at the moved-from parameters. Moving the bundle keeps
    // them valid, since a moved vector hands over its elements in place; adding to or reordering
    // m_assets later would break them.
    for (BundledAsset const& asset : m_assets)
        m_entry_views.push_back({ asset.key, asset.compressed });
    m_digest_views.assign(m_script_digests.begin(), m_script_digests.end());
}

AssetTables AssetBundle::tables() const
{
    return {
        { m_layout.hash_key, m_layout.displacements, m_entry_views },
        m_digest_views,
        {},
    };
}

}
