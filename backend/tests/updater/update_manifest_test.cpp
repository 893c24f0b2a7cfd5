/*
 * Feeds manifest texts to parse_update_manifest and checks the parsed fields or the exact error.
 * The table of refusals starts each case from the complete document that manifest() builds and
 * changes one thing, so a refusal can be traced to that change.
 */
#include "updater/update_manifest.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vantrel;
using namespace vantrel::updater;

namespace {

// Returns a new document on each call, so one case's change does not reach the next.
Json manifest()
{
    return Json {
        { "version", "1.2.0" },
        { "notes", "Faster transfers" },
        { "pub_date", "2026-12-16T10:00:00Z" },
        { "platforms", { { "linux-x86_64", { { "url", "https://example.invalid/vantrel" }, { "signature", "c2ln" }, { "size", 126908224 } } } } },
    };
}

TEST(UpdateManifest, ReadsEveryField)
{
    auto parsed = parse_update_manifest(manifest().dump());
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed.value().version, (SemanticVersion { 1, 2, 0 }));
    EXPECT_EQ(parsed.value().notes, "Faster transfers");
    EXPECT_EQ(parsed.value().pub_date, "2026-12-16T10:00:00Z");
    EXPECT_EQ(parsed.value().url, "https://example.invalid/vantrel");
    EXPECT_EQ(parsed.value().signature, "c2ln");
    EXPECT_EQ(parsed.value().size, 126908224u);

    auto bare = manifest();
    bare.erase("notes");
    bare.erase("pub_date");
    // The size belongs to the package entry and not to the top level, so it is erased there.
    bare["platforms"]["linux-x86_64"].erase("size");
    auto without_texts = parse_update_manifest(bare.dump());
    ASSERT_TRUE(without_texts) << without_texts.error();
    EXPECT_EQ(without_texts.value().notes, "");
    // A missing size stays distinct from a size of zero.
    EXPECT_EQ(without_texts.value().size, std::nullopt);
}

TEST(UpdateManifest, RefusesWhatItCannotInstall)
{
    struct Case {
        char const* name;
        // Edits the document before it is turned into text, so values of the wrong type, such as a
        // number for version, reach the parser inside valid JSON.
        std::function<void(Json&)> change;
        char const* error;
    } const cases[] = {
        { "no version", [](Json& m) { m.erase("version"); }, "the manifest has no `version`" },
        { "version not a text", [](Json& m) { m["version"] = 12; }, "the manifest's `version` is not a text" },
        { "two-part version", [](Json& m) { m["version"] = "1.2"; }, "the manifest's version `1.2` is not a semantic version" },
        { "prefixed version", [](Json& m) { m["version"] = "v1.2.0"; }, "the manifest's version `v1.2.0` is not a semantic version" },
        { "notes not a text", [](Json& m) { m["notes"] = Json::array(); }, "the manifest's `notes` is not a text" },
        { "no platforms", [](Json& m) { m.erase("platforms"); }, "the manifest has no `platforms`" },
        { "no linux package", [](Json& m) { m["platforms"] = { { "darwin-aarch64", m["platforms"]["linux-x86_64"] } }; }, "the manifest has no package for linux-x86_64" },
        { "no url", [](Json& m) { m["platforms"]["linux-x86_64"].erase("url"); }, "the manifest has no `url`" },
        { "no signature", [](Json& m) { m["platforms"]["linux-x86_64"].erase("signature"); }, "the manifest has no `signature`" },
        { "negative size", [](Json& m) { m["platforms"]["linux-x86_64"]["size"] = -1; }, "the manifest's `size` is not a byte count" },
        { "size as a text", [](Json& m) { m["platforms"]["linux-x86_64"]["size"] = "12"; }, "the manifest's `size` is not a byte count" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto changed = manifest();
        c.change(changed);
        auto parsed = parse_update_manifest(changed.dump());
        ASSERT_FALSE(parsed);
        // The whole text is compared, so rewording an error in the parser needs the same change in
        // this table.
        EXPECT_EQ(parsed.error(), c.error);
    }
    // [1,2] is valid JSON but not an object, and it must give the same error as text that does not
    // parse at all.
    for (char const* text : { "", "not json", "[1,2]", "{\"version\": " }) {
        auto parsed = parse_update_manifest(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error(), "the manifest is not a JSON object");
    }
}

}
