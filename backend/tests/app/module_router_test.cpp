/*
 * Sends calls with "plugin:module|command" keys through the router and checks the value or the
 * exact error text that comes back. The fixture registers small handlers: plain ones for single
 * commands and one runtime module that takes whole command names and answers from a coroutine.
 * Each call carries a promise as its reply, so immediate and later answers are awaited in the same
 * way. The permission table is the application's real one, so a handler is reached only for a key
 * that table allows.
 */
#include "gui/module_router.h"
#include "support/call_command.h"

#include <gtest/gtest.h>

#include <future>

using namespace vantrel;
using vantrel::testing::Outcome;
using vantrel::testing::PromiseReply;

namespace {

class ModuleRouterTest : public ::testing::Test {
protected:
    ModuleRouterTest()
    {
        router.add("window", "title", [](Json const&) -> Result<Json> { return Json("Vantrel"); });
        router.add("event", "listen", [](Json const& args) -> Result<Json> { return Json(gui::text_argument(args, "event")); });
        router.add("opener", "open_url", [](Json const&) -> Result<Json> { return fail("refused"); });
        // One handler serves the whole module: it gets the command's name and echoes it with the
        // arguments, so the test can see what the router passed on. The last callback counts the
        // notices of a replaced page.
        router.add(gui::RuntimeModule {
            "http",
            [](std::string command, Json args, std::shared_ptr<ipc::PageLink>) -> asio::awaitable<Result<Json>> { co_return Json { { "command", command }, { "args", args } }; },
            [this] { ++replaced; },
        });
    }

    Outcome call(std::string const& key, std::string const& payload)
    {
        std::promise<Outcome> promise;
        auto future = promise.get_future();
        router.handle(key, payload, std::make_unique<PromiseReply>(std::move(promise)));
        // The runtime module may answer later, so the wait is bounded. A missing reply becomes a
        // failed outcome with its own text, and the test fails instead of hanging.
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
            return Outcome { false, {}, "test: no reply" };
        return future.get();
    }

    PermissionAuthority permissions { build_permission_authority() };
    gui::ModuleRouter router { permissions, nullptr };
    int replaced { 0 };
};

TEST_F(ModuleRouterTest, RoutesByKeyWithTheFixedTexts)
{
    // An empty error text in a refused row means that only the beginning is compared, as for the
    // JSON parser's message. Neither set_size nor theme has a handler here, yet their texts
    // differ: the permission check comes first, and only an allowed key gets as far as "not
    // available in this shell".
    struct Case {
        char const* key;
        char const* payload;
        bool resolved;
        Json value;
        char const* error;
    } const cases[] = {
        { "plugin:window|title", "{}", true, "Vantrel", "" },
        { "plugin:event|listen", R"({"event":"shortcut"})", true, "shortcut", "" },
        { "plugin:event|listen", "{}", false, nullptr, "invalid args for command `plugin:event|listen`: missing field `event`" },
        { "plugin:opener|open_url", R"({"url":"x"})", false, nullptr, "refused" },
        { "plugin:window|set_size", "{}", false, nullptr, "Command plugin:window|set_size not allowed by ACL" },
        { "plugin:window|theme", "{}", false, nullptr, "plugin:window|theme is not available in this shell" },
        { "plugin:http|fetch", R"({"rid":3})", true, Json { { "command", "fetch" }, { "args", { { "rid", 3 } } } }, "" },
        { "plugin:http|fetch", "not json", false, nullptr, "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.payload);
        auto outcome = call(c.key, c.payload);
        EXPECT_EQ(outcome.resolved, c.resolved);
        if (c.resolved)
            EXPECT_EQ(outcome.value, c.value);
        else if (*c.error)
            EXPECT_EQ(outcome.error, c.error);
        else
            EXPECT_TRUE(outcome.error.starts_with("invalid args for command `plugin:http|fetch`: ")) << outcome.error;
    }
}

TEST_F(ModuleRouterTest, TellsRuntimeModulesOfANewDocument)
{
    // The module hears of it through its own callback, exactly once for one replaced page.
    router.page_replaced();
    EXPECT_EQ(replaced, 1);
}

}
