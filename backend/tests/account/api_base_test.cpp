// The service address: what account_set_api_base_url accepts and keeps, what the settings
// file may hold, and the WebSocket address made from it.

#include "account/api_base.h"
#include "account_fixture.h"
#include "store/atomic_file.h"

#include <fstream>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

std::string const default_base(account::default_api_base);

// Gives the file's exact bytes, so the tests can compare what was written and not just what it
// parses to.
std::string config_text(TempHome const& home)
{
    std::ifstream file(home.app_data() / "account-config.json");
    return std::string(std::istreambuf_iterator<char>(file), {});
}

}

TEST(ApiBase, SetApiBaseUrlAcceptsHttpsAndLoopbackHttpOnly)
{
    TempHome home;
    AccountApp app { home.data_home() };
    struct Case {
        char const* url;
        std::optional<std::string> stored;
    } const cases[] = {
        { "https://accounts.example.org/api///", "https://accounts.example.org/api" },
        { "http://127.0.0.1:8787/account-api/", "http://127.0.0.1:8787/account-api" },
        { "http://localhost:9000", "http://localhost:9000" },
        { "http://[::1]:9000/x", "http://[::1]:9000/x" },
        { " https://accounts.example.org", std::nullopt },
        { "HTTPS://accounts.example.org", std::nullopt },
        { "ftp://accounts.example.org", std::nullopt },
        { "https:/accounts.example.org", std::nullopt },
        // Passwords and data keys never travel in clear beyond this machine.
        { "http://accounts.example.org", std::nullopt },
        { "http://127.0.0.1@accounts.example.org/", std::nullopt },
        { "http://127.0.0.1.example.org/", std::nullopt },
        { "http://", std::nullopt },
    };
    for (auto const& c : cases) {
        auto reply = app.call("account_set_api_base_url", { { "url", c.url } });
        if (c.stored) {
            EXPECT_EQ(reply, (Json { { "ok", true }, { "apiBaseUrl", *c.stored } })) << c.url;
            // The whole text is compared, so the file must hold this one key and nothing else.
            EXPECT_EQ(config_text(home), Json({ { "apiBaseUrl", *c.stored } }).dump()) << c.url;
        } else {
            EXPECT_EQ(reply, (Json { { "error", "invalid url" } })) << c.url;
        }
    }
    // Accepted, but trimmed to "https:", which no longer is an address.
    EXPECT_EQ(app.call("account_set_api_base_url", { { "url", "https://" } }), (Json { { "ok", true }, { "apiBaseUrl", default_base } }));
}

TEST(ApiBase, TheSettingsFileFallsBackToTheDefault)
{
    TempHome home;
    AccountApp app { home.data_home() };
    // get_api_base() is called directly below, without call(), which would otherwise select the
    // data folder.
    app.activate();
    std::filesystem::create_directories(home.app_data());
    // No settings file exists yet, and that alone must give the default.
    EXPECT_EQ(account::get_api_base(), default_base);
    // The file is checked again on reading: plain http to another host is ignored even when it is
    // already stored, and so are a wrong type, a wrong shape and broken JSON.
    struct Case {
        char const* content;
        std::string base;
    } const cases[] = {
        { R"({"apiBaseUrl":"https://a.example//"})", "https://a.example" },
        { R"({"apiBaseUrl":"http://a.example"})", default_base },
        { R"({"apiBaseUrl":"https:/a.example"})", default_base },
        { R"({"apiBaseUrl":5})", default_base },
        { R"(["https://a.example"])", default_base },
        { "not json", default_base },
    };
    for (auto const& c : cases) {
        // The file is rewritten under the same running state, so each read must see the new
        // contents.
        ASSERT_TRUE(store::write_file_atomically(home.app_data() / "account-config.json", c.content, store::FileMode::Default));
        EXPECT_EQ(account::get_api_base(), c.base) << c.content;
    }
}

TEST(ApiBase, WebSocketAddressCarriesTheEscapedToken)
{
    TempHome home;
    AccountApp app { home.data_home() };
    // Without a session there is no token to connect with, and the command gives null instead of
    // an error.
    EXPECT_EQ(app.call("account_ws_url"), Json(nullptr));
    app.call("account_set_api_base_url", { { "url", "https://a.example/account-api" } });
    // The session is placed in the state directly, so this test needs no service.
    app.state().account_session = account::AccountSession { "a+b/c=d%e&f", "e@example.com", std::nullopt, "u1", "00", std::string(64, '0'), 0, std::nullopt };
    EXPECT_EQ(app.call("account_ws_url"), "wss://a.example/account-api/ws?token=a%2Bb%2Fc%3Dd%e&f");
}
