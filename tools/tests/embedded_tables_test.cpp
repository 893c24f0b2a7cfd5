// The tables vantrel_embed generated for fixture_dist, compiled and linked into this test as
// they are into the executable.

#include "assets/asset_provider.h"
#include "assets/asset_request.h"
#include "assets/script_digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace {

using vantrel::assets::AssetProvider;

// The path must be defined by the build. The files under it are read at run time, while the tables
// were fixed at build time, so editing a fixture without regenerating the tables makes the
// comparisons fail.
std::filesystem::path const fixture_dist = VANTREL_FIXTURE_DIST;

std::vector<std::uint8_t> read_bytes(std::filesystem::path const& path)
{
    // Binary mode prevents newline translation, which would alter the bytes on some platforms. A
    // file that cannot be opened yields an empty vector, not an error.
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

// Asset key to plain bytes, for every file of the fixture.
std::map<std::string, std::vector<std::uint8_t>> fixture_files()
{
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(fixture_dist)) {
        // Directories are skipped. The leading slash turns the relative path assets/a.js into the
        // key /assets/a.js.
        if (entry.is_regular_file())
            files["/" + entry.path().lexically_relative(fixture_dist).string()] = read_bytes(entry.path());
    }
    return files;
}

TEST(EmbeddedTables, EveryFileComesBackAsItsPlainBytes)
{
    AssetProvider const provider(vantrel::assets::embedded_asset_tables());
    auto const files = fixture_files();
    // Equal counts, together with the lookups in both directions below, rule out both missing and
    // extra entries.
    ASSERT_EQ(provider.iter().size(), files.size());
    for (auto const& entry : provider.iter())
        EXPECT_TRUE(files.contains(std::string(entry.key))) << entry.key;
    for (auto const& [key, bytes] : files) {
        auto const served = provider.get(key);
        // Must stay fatal, because the next line dereferences the result.
        ASSERT_TRUE(served) << key;
        EXPECT_EQ(*served, bytes) << key;
    }
    EXPECT_FALSE(provider.get("/assets/missing.js"));
}

TEST(EmbeddedTables, ScriptDigestsFollowTheSortedWalk)
{
    AssetProvider const provider(vantrel::assets::embedded_asset_tables());
    std::vector<std::string> expected;
    // Listed in sorted path order, index before worker; the vector comparison below fails if the
    // digests come back in another order.
    for (char const* script : { "assets/index-Cq3x9Lp2.js", "assets/worker-B7d0aQ1e.js" })
        expected.push_back(vantrel::assets::csp_script_digest(read_bytes(fixture_dist / script)));
    auto const hashes = provider.csp_hashes("/index.html");
    EXPECT_EQ(std::vector<std::string>(hashes.begin(), hashes.end()), expected);
}

TEST(EmbeddedTables, RequestsAreServedFromTheEmbeddedPage)
{
    AssetProvider const provider(vantrel::assets::embedded_asset_tables());
    // The requested path differs from the key expected back, /index.html.
    auto const served = vantrel::assets::serve_asset_request(provider, "/settings/profile");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->key, "/index.html");
    EXPECT_EQ(served->body, read_bytes(fixture_dist / "index.html"));
}

}
