/*
 * Runs AssetProvider over two kinds of tables: those of a SampleUi bundled from a real folder, and
 * small ones put together by hand. Hand-made tables take their layout from build_perfect_hash, and
 * their entries have to stand in the order it returns or a lookup looks in the wrong slot. The
 * tables are views, so whatever owns the entries and bytes has to outlive the provider.
 */
#include "assets/asset_provider.h"

#include "assets/brotli_codec.h"
#include "assets/script_digest.h"
#include "sample_ui.h"

#include <gtest/gtest.h>

namespace {

using namespace vantrel::assets;
using vantrel::testing::bytes_of;
using vantrel::testing::SampleUi;

TEST(AssetProvider, GetReturnsExactlyThePlainBytes)
{
    SampleUi const ui;
    AssetProvider const provider(ui.bundle().tables());
    for (auto const& [key, content] : ui.files()) {
        auto const plain = provider.get(key);
        // The sample's empty file has to come back as a present but empty value, so presence is
        // checked apart from the contents.
        ASSERT_TRUE(plain) << key;
        EXPECT_EQ(*plain, bytes_of(content)) << key;
    }
}

TEST(AssetProvider, IterYieldsEveryEntryInEntryOrder)
{
    SampleUi const ui;
    AssetProvider const provider(ui.bundle().tables());
    auto const entries = provider.iter();
    auto const bundled = ui.bundle().assets();
    ASSERT_EQ(entries.size(), ui.files().size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].key, bundled[i].key);
        // Equal addresses, not just equal bytes, show that iter hands out the bundle's own
        // compressed data without copying it.
        EXPECT_EQ(entries[i].compressed.data(), bundled[i].compressed.data());
        EXPECT_EQ(entries[i].compressed.size(), bundled[i].compressed.size());
    }
}

TEST(AssetProvider, ScriptDigestsHashThePlainScriptsInWalkOrder)
{
    SampleUi const ui;
    AssetProvider const provider(ui.bundle().tables());
    auto const hashes = provider.csp_hashes("/index.html");
    // The sample has two ".js" files, hence two digests. The first is compared with the digest of
    // what get returns, which pins the order and the use of plain bytes; the fixed string for the
    // second pins the digest itself.
    ASSERT_EQ(hashes.size(), 2u);
    // "editor.worker-..." sorts before "index-..." in the walk.
    EXPECT_EQ(hashes[0], csp_script_digest(*provider.get("/assets/editor.worker-Bx81kQz0.js")));
    // Worked out with Python's hashlib and base64.
    EXPECT_EQ(hashes[1], "'sha256-m+g/sFPz+j/FvGR0HxL4VdCugZ9LqUnh1FK0T2iD7PA='");
    EXPECT_EQ(csp_script_digest({}), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

TEST(AssetProvider, PageDigestsFollowTheGlobalOnes)
{
    std::string_view const global[] = { "'sha256-global'" };
    std::string_view const page[] = { "'sha256-inline-a'", "'sha256-inline-b'" };
    std::vector<std::string> const pages { "/index.html" };
    auto const layout = build_perfect_hash(pages);
    // A single key can only take slot 0, so this entry needs no reordering by layout.order.
    PageDigestsEntry const entries[] = { { "/index.html", page } };
    AssetTables const tables { {}, global, { layout.hash_key, layout.displacements, entries } };
    AssetProvider const provider(tables);

    std::vector<std::string_view> const with_page { "'sha256-global'", "'sha256-inline-a'", "'sha256-inline-b'" };
    std::vector<std::string_view> const without_page { "'sha256-global'" };
    EXPECT_EQ(provider.csp_hashes("/index.html"), with_page);
    EXPECT_EQ(provider.csp_hashes("/other.html"), without_page);
}

// Tables over hand-made compressed data, placed with the same generator as real ones.
class DamagedTables {
public:
    explicit DamagedTables(std::vector<std::pair<std::string, std::vector<std::uint8_t>>> assets)
        : m_assets(std::move(assets))
    {
        std::vector<std::string> keys;
        for (auto const& asset : m_assets)
            keys.push_back(asset.first);
        m_layout = build_perfect_hash(keys);
        // order[slot] is the index of the asset that belongs in that slot: an order of 2, 0, 1
        // would put the third asset first. The entries view the bytes held in m_assets, which
        // therefore must not change afterwards.
        for (std::size_t index : m_layout.order)
            m_entries.push_back({ m_assets[index].first, m_assets[index].second });
    }

    AssetTables tables() const { return { { m_layout.hash_key, m_layout.displacements, m_entries }, {}, {} }; }

private:
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> m_assets;
    PerfectHashLayout m_layout;
    std::vector<AssetEntry> m_entries;
};

TEST(AssetProvider, CorruptOrMissingDataGivesNothing)
{
    auto const script = bytes_of(vantrel::testing::sample_ui_files().at("/assets/editor.worker-Bx81kQz0.js"));
    auto const valid = brotli_compress(script, 5);
    auto truncated = valid;
    truncated.resize(valid.size() / 2);
    // The stream in front of these three bytes is complete, so only a check for leftover input can
    // refuse it.
    auto with_trailing_bytes = valid;
    with_trailing_bytes.insert(with_trailing_bytes.end(), { 0x01, 0x02, 0x03 });

    DamagedTables const damaged({
        { "/valid.js", valid },
        { "/garbage.js", bytes_of("this is not a brotli stream at all") },
        { "/truncated.js", truncated },
        { "/trailing.js", with_trailing_bytes },
        { "/empty.js", {} },
    });
    AssetProvider const provider(damaged.tables());
    // Finding the intact entry shows that the layout is right, so the refusals below come from the
    // data and not from a misplaced key.
    EXPECT_EQ(provider.get("/valid.js"), script);
    for (char const* key : { "/garbage.js", "/truncated.js", "/trailing.js", "/empty.js", "/missing.js" })
        EXPECT_FALSE(provider.get(key)) << key;
}

TEST(AssetProvider, EmptyTablesHoldNothing)
{
    AssetProvider const provider(AssetTables {});
    EXPECT_FALSE(provider.get("/index.html"));
    EXPECT_FALSE(provider.get(""));
    EXPECT_TRUE(provider.iter().empty());
    EXPECT_TRUE(provider.csp_hashes("/index.html").empty());
}

}
