/*
 * Follows a request path to the asset that answers it, and an asset key to its content type. A
 * path is percent-decoded, loses one trailing slash, and may name a file, a page without its
 * ".html" or a folder with an "index.html". Whatever matches none of these gets "/index.html", so
 * a request goes unanswered only when that page cannot be served either.
 */
#include "assets/asset_request.h"

#include "assets/brotli_codec.h"
#include "assets/content_type.h"
#include "sample_ui.h"

#include <gtest/gtest.h>

namespace {

using namespace vantrel::assets;
using vantrel::testing::bytes_of;
using vantrel::testing::SampleUi;
using vantrel::testing::UiFiles;

TEST(ServeAssetRequest, MapsRequestPathsToAssets)
{
    struct Case {
        std::string_view path;
        std::string_view key;
    };
    // "/docs/" becomes "/docs", which is found as "/docs/index.html"; "/docs//" keeps one slash,
    // matches nothing and gets the page. "%2Fsettings" decodes to "/settings" and so finds
    // "/settings.html". A cut-off escape such as "%2" or a non-hex one such as "%zz" is no error:
    // the path just names no asset.
    Case const cases[] = {
        { "/", "/index.html" },
        { "", "/index.html" },
        { "/index.html", "/index.html" },
        { "/assets/index-Cq3x9Lp2.js", "/assets/index-Cq3x9Lp2.js" },
        // A single trailing slash is dropped; a case difference is a different key.
        { "/assets/index-Cq3x9Lp2.js/", "/assets/index-Cq3x9Lp2.js" },
        { "/assets/Index-Cq3x9Lp2.js", "/index.html" },
        { "/ASSETS/index-Cq3x9Lp2.js", "/index.html" },
        // Routes of the single-page UI name no file and receive the page.
        { "/workspace/tab/3", "/index.html" },
        { "/settings", "/settings.html" },
        { "/docs", "/docs/index.html" },
        { "/docs/", "/docs/index.html" },
        { "/docs//", "/index.html" },
        { "/assets/with%20space.css", "/assets/with space.css" },
        { "/assets/index-Cq3x9Lp2%2ejs", "/assets/index-Cq3x9Lp2.js" },
        { "%2Fsettings", "/settings.html" },
        { "/assets/with%2", "/index.html" },
        { "/assets/with%zzspace.css", "/index.html" },
    };
    SampleUi const ui;
    AssetProvider const provider(ui.bundle().tables());
    for (Case const& c : cases) {
        auto const served = serve_asset_request(provider, c.path);
        ASSERT_TRUE(served) << c.path;
        EXPECT_EQ(served->key, c.key) << c.path;
        EXPECT_EQ(served->body, bytes_of(ui.files().at(std::string(c.key)))) << c.path;
        // The type follows the key that was found, not the path that was asked for: "/settings"
        // has no extension, yet is served as HTML.
        EXPECT_EQ(served->content_type, content_type_for(c.key)) << c.path;
    }
}

TEST(ServeAssetRequest, NothingWhenThePageItselfIsMissing)
{
    // With no page in the bundle, the script is still served by its exact key, while "/" and
    // "/settings" both end at the absent "/index.html".
    SampleUi const ui(UiFiles { { "/assets/index-Cq3x9Lp2.js", "console.log(1);\n" } });
    AssetProvider const provider(ui.bundle().tables());
    EXPECT_TRUE(serve_asset_request(provider, "/assets/index-Cq3x9Lp2.js"));
    EXPECT_FALSE(serve_asset_request(provider, "/"));
    EXPECT_FALSE(serve_asset_request(provider, "/settings"));
    EXPECT_FALSE(serve_asset_request(AssetProvider(AssetTables {}), "/"));
}

TEST(ServeAssetRequest, CorruptDataIsTreatedAsMissing)
{
    // "/app.js" is in the table, so its key is found, but its data does not decompress. The
    // request then goes on to the page, just as for an unknown path.
    std::vector<std::string> const keys { "/index.html", "/app.js" };
    auto const layout = build_perfect_hash(keys);
    // The entries only view these two buffers, so both stay in named variables for as long as the
    // provider is used.
    auto const page = brotli_compress(bytes_of("<html></html>"), 5);
    auto const garbage = bytes_of("not brotli");
    std::vector<AssetEntry> entries;
    for (std::size_t index : layout.order)
        entries.push_back({ keys[index], keys[index] == "/index.html" ? std::span(page) : std::span(garbage) });
    AssetProvider const provider(AssetTables { { layout.hash_key, layout.displacements, entries }, {}, {} });

    auto const served = serve_asset_request(provider, "/app.js");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->key, "/index.html");
}

TEST(ContentTypeFor, ChoosesByTheFileExtension)
{
    struct Case {
        std::string_view key;
        std::string_view type;
    };
    // Only the text after the last dot counts, in either case: "index.js.map" is JSON by "map",
    // and "archive.tar.gz" falls to the default by "gz". A dot in a folder name is no extension,
    // so "/assets.v2/LICENSE" gets the default as well.
    Case const cases[] = {
        { "/index.html", "text/html; charset=utf-8" },
        { "/assets/index-Cq3x9Lp2.js", "text/javascript; charset=utf-8" },
        { "/assets/worker.mjs", "text/javascript; charset=utf-8" },
        { "/assets/index-D5BKtSLa.css", "text/css; charset=utf-8" },
        { "/manifest.json", "application/json; charset=utf-8" },
        { "/assets/index.js.map", "application/json; charset=utf-8" },
        { "/logo.svg", "image/svg+xml; charset=utf-8" },
        { "/notes.txt", "text/plain; charset=utf-8" },
        { "/icon.png", "image/png" },
        { "/ICON.PNG", "image/png" },
        { "/photo.jpg", "image/jpeg" },
        { "/anim.gif", "image/gif" },
        { "/pic.webp", "image/webp" },
        { "/favicon.ico", "image/x-icon" },
        { "/assets/mono-400.woff", "font/woff" },
        { "/assets/mono-400.woff2", "font/woff2" },
        { "/assets/codicon.ttf", "font/ttf" },
        { "/assets/font.otf", "font/otf" },
        { "/assets/engine.wasm", "application/wasm" },
        { "/archive.tar.gz", "application/octet-stream" },
        { "/assets.v2/LICENSE", "application/octet-stream" },
        { "/", "application/octet-stream" },
    };
    for (Case const& c : cases)
        EXPECT_EQ(content_type_for(c.key), c.type) << c.key;
}

}
