/*
 * Tests the perfect hash from both ends: build_perfect_hash picks a hash key, displacements and an
 * order for a set of keys, and PerfectHashMap finds entries through them. The two agree only if
 * the entries are stored in the returned order, so the tests build them that way before looking
 * anything up.
 */
#include "assets/perfect_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace {

using namespace vantrel::assets;

// The entry carries its key because the hash sends unknown keys to some slot too; only comparing
// the stored key tells them apart.
struct KeyEntry {
    std::string key;
};

std::vector<std::string> asset_keys(std::size_t count)
{
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i)
        keys.push_back("/assets/module-" + std::to_string(i) + ".js");
    return keys;
}

// The lookup formula itself, pinned by hand-made tables whose answers were worked out by the
// independent script: large d1 values make the 32-bit wrap-around matter.
TEST(PerfectHashIndex, FollowsTheDisplacementFormula)
{
    Displacement const displacements[] = { { 0xfffffff1u, 7u }, { 0x80000001u, 0xfffffffeu }, { 12345u, 67890u } };
    struct Case {
        std::string_view key;
        std::size_t index;
    };
    Case const cases[] = { { "/index.html", 4 }, { "/icon.png", 3 } };
    for (Case const& c : cases)
        EXPECT_EQ(perfect_hash_index(c.key, 0x0123456789abcdef, displacements, 7), c.index) << c.key;
}

TEST(BuildPerfectHash, GivesEveryKeyItsOwnEntry)
{
    struct Case {
        std::size_t keys;
        std::size_t displacements;
    };
    // The expected displacement count is the number of keys divided by five, rounded up: 6 keys
    // need 2, and 131 need 27.
    Case const cases[] = { { 1, 1 }, { 2, 1 }, { 5, 1 }, { 6, 2 }, { 131, 27 }, { 1000, 200 } };
    for (Case const& c : cases) {
        auto const keys = asset_keys(c.keys);
        auto const layout = build_perfect_hash(keys);
        EXPECT_EQ(layout.displacements.size(), c.displacements) << c.keys << " keys";

        // Sorted, the order must read 0, 1, 2 and so on, which proves that no key was dropped or
        // placed twice.
        auto sorted_order = layout.order;
        std::sort(sorted_order.begin(), sorted_order.end());
        std::vector<std::size_t> every_key(keys.size());
        std::iota(every_key.begin(), every_key.end(), 0);
        ASSERT_EQ(sorted_order, every_key) << c.keys << " keys";

        std::vector<KeyEntry> entries;
        for (std::size_t key_index : layout.order)
            entries.push_back({ keys[key_index] });
        PerfectHashMap<KeyEntry> const map { layout.hash_key, layout.displacements, entries };
        for (std::string const& key : keys) {
            KeyEntry const* found = map.find(key);
            ASSERT_NE(found, nullptr) << key;
            EXPECT_EQ(found->key, key);
            // Near misses, one character longer or shorter than a real key, must fail even though
            // they hash to an occupied slot.
            EXPECT_EQ(map.find(key + "/"), nullptr);
            EXPECT_EQ(map.find(key.substr(0, key.size() - 1)), nullptr);
        }
        EXPECT_EQ(map.find("/ASSETS/module-0.js"), nullptr);
    }
}

TEST(BuildPerfectHash, SameKeysGiveTheSameLayout)
{
    auto const keys = asset_keys(131);
    // Two separate builds must agree in full, so the search for a layout cannot depend on a seed
    // that varies between calls.
    auto const first = build_perfect_hash(keys);
    auto const second = build_perfect_hash(keys);
    EXPECT_EQ(first.hash_key, second.hash_key);
    EXPECT_EQ(first.order, second.order);
    ASSERT_EQ(first.displacements.size(), second.displacements.size());
    for (std::size_t i = 0; i < first.displacements.size(); ++i) {
        EXPECT_EQ(first.displacements[i].d1, second.displacements[i].d1);
        EXPECT_EQ(first.displacements[i].d2, second.displacements[i].d2);
    }
}

TEST(BuildPerfectHash, RefusesDuplicateKeys)
{
    // Equal strings hash alike under any hash key, so no layout could give them separate slots;
    // the build has to throw instead of searching on.
    std::vector<std::string> const keys { "/index.html", "/icon.png", "/index.html" };
    EXPECT_THROW(build_perfect_hash(keys), std::invalid_argument);
}

TEST(PerfectHashMap, EmptyMapFindsNothing)
{
    auto const layout = build_perfect_hash(std::vector<std::string> {});
    EXPECT_TRUE(layout.displacements.empty());
    EXPECT_TRUE(layout.order.empty());
    // There is no displacement or entry to read here, so find must return null before it indexes
    // anything.
    PerfectHashMap<KeyEntry> const empty {};
    EXPECT_EQ(empty.find("/index.html"), nullptr);
    EXPECT_EQ(empty.find(""), nullptr);
}

}
