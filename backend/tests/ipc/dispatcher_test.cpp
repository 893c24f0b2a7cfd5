#include "ipc/dispatcher.h"
#include "support/call_command.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace vantrel;
using vantrel::testing::call_command;
using vantrel::testing::call_command_text;

namespace {

struct SizeArgs {
    static constexpr std::string_view record_name = "SizeArgs";
    static constexpr std::size_t field_count = 3;
    std::string session_id;
    std::optional<std::uint16_t> cols;
    std::optional<std::uint16_t> rows;

    static SizeArgs from_record(ipc::RecordReader& r)
    {
        SizeArgs args;
        args.session_id = r.required<std::string>("sessionId");
        args.cols = r.optional<std::uint16_t>("cols");
        args.rows = r.optional<std::uint16_t>("rows");
        return args;
    }
};

class DispatcherTest : public ::testing::Test {
protected:
    DispatcherTest()
    {
        dispatcher.add_sync("sync_echo", [](ipc::CommandCall& call) -> Result<Json> {
            auto name = call.args.get<std::string>("name");
            auto enabled = call.args.get<bool>("enabled");
            return Json { { "name", name }, { "enabled", enabled } };
        });
        dispatcher.add_sync("sync_fail", [](ipc::CommandCall&) -> Result<Json> { return fail("it broke"); });
        dispatcher.add_sync("sync_any", [](ipc::CommandCall& call) -> Result<Json> { return call.args.get<Json>("cred"); });
        dispatcher.add_async("async_size", [](ipc::CommandCall call) -> asio::awaitable<Result<Json>> {
            auto args = call.args.get<SizeArgs>("args");
            co_return Json { { "sessionId", args.session_id }, { "cols", args.cols.value_or(80) }, { "rows", args.rows.value_or(24) } };
        });
    }

    StateRegistry states;
    ipc::Dispatcher dispatcher { states };
};

struct RejectCase {
    char const* command;
    char const* payload;
    char const* error;
};

TEST_F(DispatcherTest, RejectsWithExactTexts)
{
    RejectCase const cases[] = {
        { "Sync_echo", R"({})", "Command Sync_echo not found" },
        { "sync_echo ", R"({})", "Command sync_echo  not found" },
        { "", R"({})", "Command  not found" },
        { "sync_echo", R"({})", "invalid args `name` for command `sync_echo`: command sync_echo missing required key name" },
        { "sync_echo", R"({"name": 5, "enabled": true})", "invalid args `name` for command `sync_echo`: invalid type: integer `5`, expected a string" },
        { "sync_echo", R"({"name": "a", "enabled": "yes"})", "invalid args `enabled` for command `sync_echo`: invalid type: string \"yes\", expected a boolean" },
        { "sync_echo", R"({"name": null, "enabled": true})", "invalid args `name` for command `sync_echo`: invalid type: null, expected a string" },
        { "sync_fail", R"({})", "it broke" },
        { "async_size", R"({})", "invalid args `args` for command `async_size`: command async_size missing required key args" },
        { "async_size", R"({"args": {"cols": 5}})", "invalid args `args` for command `async_size`: missing field `sessionId`" },
        { "async_size", R"({"args": "x"})", "invalid args `args` for command `async_size`: invalid type: string \"x\", expected struct SizeArgs" },
        { "async_size", R"({"args": {"sessionId": "s", "cols": 70000}})", "invalid args `args` for command `async_size`: invalid value: integer `70000`, expected u16" },
        { "async_size", R"({"args": {"sessionId": "s", "cols": -1}})", "invalid args `args` for command `async_size`: invalid value: integer `-1`, expected u16" },
        { "async_size", R"({"args": {"sessionId": "s", "cols": 1.5}})", "invalid args `args` for command `async_size`: invalid type: floating point `1.5`, expected u16" },
        { "async_size", R"({"args": ["s"]})", "invalid args `args` for command `async_size`: invalid length 1, expected struct SizeArgs with 3 elements" },
        { "async_size", R"({"args": ["s", 1, 2, 3]})", "invalid args `args` for command `async_size`: invalid length 4, expected fewer elements in array" },
        { "async_size", R"({"args": {"sessionId": "s", "sessionId": "t"}})", "duplicate field `sessionId`" },
    };
    for (auto const& c : cases) {
        auto outcome = call_command_text(dispatcher, c.command, c.payload);
        EXPECT_FALSE(outcome.resolved) << c.command << " " << c.payload;
        EXPECT_EQ(outcome.error, c.error) << c.command << " " << c.payload;
    }
}

struct ResolveCase {
    char const* command;
    char const* payload;
    char const* value;
};

TEST_F(DispatcherTest, ResolvesDecodedValues)
{
    ResolveCase const cases[] = {
        { "sync_echo", R"({"name": "a", "enabled": false, "unknown": [1]})", R"({"enabled":false,"name":"a"})" },
        { "sync_any", R"({"cred": null})", "null" },
        { "sync_any", R"({"cred": {"password": "x"}})", R"({"password":"x"})" },
        { "async_size", R"({"args": {"sessionId": "s", "cols": null, "extra": 1}})", R"({"cols":80,"rows":24,"sessionId":"s"})" },
        { "async_size", R"({"args": ["s", 100, null]})", R"({"cols":100,"rows":24,"sessionId":"s"})" },
        { "async_size", R"({"args": {"sessionId": "s", "cols": 65535, "rows": 0}})", R"({"cols":65535,"rows":0,"sessionId":"s"})" },
    };
    for (auto const& c : cases) {
        auto outcome = call_command(dispatcher, c.command, Json::parse(c.payload));
        ASSERT_TRUE(outcome.resolved) << c.payload << ": " << outcome.error;
        EXPECT_EQ(outcome.value.dump(), c.value);
    }
}

TEST_F(DispatcherTest, MalformedMessageIsRejectedAndRunsNothing)
{
    std::atomic<int> runs { 0 };
    dispatcher.add_sync("count", [&](ipc::CommandCall&) -> Result<Json> { ++runs; return Json(); });
    for (auto payload : { "{", "[1,", "not json", "{\"a\":}" }) {
        auto outcome = call_command_text(dispatcher, "count", payload);
        EXPECT_FALSE(outcome.resolved);
        EXPECT_TRUE(outcome.error.starts_with("malformed message")) << outcome.error;
    }
    EXPECT_EQ(runs, 0);
}

TEST_F(DispatcherTest, OrderedCommandsStartInArrivalOrder)
{
    std::mutex mutex;
    std::vector<int> seen;
    dispatcher.add_async("ordered", [&](ipc::CommandCall call) -> asio::awaitable<Result<Json>> {
        auto n = call.args.get<int>("n");
        std::lock_guard lock(mutex);
        seen.push_back(n);
        co_return Json();
    }, ipc::Ordering::InArrivalOrder);
    std::vector<std::future<vantrel::testing::Outcome>> replies;
    for (int n = 0; n < 1000; ++n) {
        std::promise<vantrel::testing::Outcome> promise;
        replies.push_back(promise.get_future());
        dispatcher.handle({ "ordered", Json { { "n", n } }.dump(), nullptr, std::make_unique<vantrel::testing::PromiseReply>(std::move(promise)) });
    }
    for (auto& reply : replies)
        reply.wait();
    ASSERT_EQ(seen.size(), 1000u);
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ(seen[n], n);
}

}
