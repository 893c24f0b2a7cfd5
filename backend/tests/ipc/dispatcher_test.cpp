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
    std::string session_id;
    std::optional<std::uint16_t> cols;
    std::optional<std::uint16_t> rows;
};

}

VANTREL_RECORD_FIELDS(SizeArgs, "SizeArgs",
    field("sessionId", &R::session_id),
    field("cols", &R::cols),
    field("rows", &R::rows));

namespace {

struct TerminalSize {
    std::uint16_t cols { 80 };
    std::optional<std::uint16_t> rows;
};

struct OpenArgs {
    std::string session_id;
    TerminalSize size;
    std::optional<TerminalSize> previous;
};

}

VANTREL_RECORD_FIELDS(TerminalSize, "TerminalSize",
    field_or_default("cols", &R::cols),
    field("rows", &R::rows));

VANTREL_RECORD_FIELDS(OpenArgs, "OpenArgs",
    field("sessionId", &R::session_id),
    field("size", &R::size),
    field("previous", &R::previous));

namespace {

class DispatcherTest : public ::testing::Test {
protected:
    DispatcherTest()
    {
        dispatcher.add_sync("sync_echo", { ipc::param<std::string>("name"), ipc::param<bool>("enabled") }, [](ipc::CommandCall& call) -> Result<Json> {
            auto name = call.args.get<std::string>("name");
            auto enabled = call.args.get<bool>("enabled");
            return Json { { "name", name }, { "enabled", enabled } };
        });
        dispatcher.add_sync("sync_fail", {}, [](ipc::CommandCall&) -> Result<Json> { return fail("it broke"); });
        dispatcher.add_sync("sync_any", { ipc::param<Json>("cred") }, [](ipc::CommandCall& call) -> Result<Json> { return call.args.get<Json>("cred"); });
        dispatcher.add_async("async_size", { ipc::param<SizeArgs>("args") }, [](ipc::CommandCall call) -> asio::awaitable<Result<Json>> {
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
        { "async_size", R"({"args": {"sessionId": "s", "sessionId": "t"}})", "invalid args `args` for command `async_size`: duplicate field `sessionId`" },
        { "async_size", R"({"args": {"sessionId": "s"}, "args": {"sessionId": "t"}})", "invalid args `args` for command `async_size`: duplicate field `args`" },
        { "sync_echo", R"({"name": "a", "enabled": true, "enabled": false})", "invalid args `enabled` for command `sync_echo`: duplicate field `enabled`" },
        { "sync_any", R"({"cred": [{"password": "x", "password": "y"}]})", "invalid args `cred` for command `sync_any`: duplicate field `password`" },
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
        // A field given twice where no parameter reads it stops nothing.
        { "sync_echo", R"({"name": "a", "enabled": true, "unknown": {"x": 1, "x": 2}, "other": 1, "other": 2})", R"({"enabled":true,"name":"a"})" },
        { "sync_any", R"({"cred": [{"a": 1}, {"a": 2}]})", R"([{"a":1},{"a":2}])" },
        { "async_size", R"({"args": {"sessionId": "s", "cols": null, "extra": 1}})", R"({"cols":80,"rows":24,"sessionId":"s"})" },
        { "async_size", R"({"args": ["s", 100, null]})", R"({"cols":100,"rows":24,"sessionId":"s"})" },
        { "async_size", R"({"args": {"sessionId": "s", "cols": 65535, "rows": 0}})", R"({"cols":65535,"rows":0,"sessionId":"s"})" },
    };
    for (auto const& c : cases) {
        auto outcome = call_command_text(dispatcher, c.command, c.payload);
        ASSERT_TRUE(outcome.resolved) << c.payload << ": " << outcome.error;
        EXPECT_EQ(outcome.value.dump(), c.value);
    }
}

struct LongTextCase {
    char const* command;
    char const* payload;
    std::vector<std::string> texts;
    bool resolved;
    std::string value_or_error;
};

// Texts sent beside the JSON take the places it names, each exactly one; a NUL inside one does
// not end it, and a text without its one place refuses the message.
TEST_F(DispatcherTest, LongTextsTakeThePlacesTheJsonNames)
{
    std::string const misplaced = "malformed message: a long text without exactly one place";
    LongTextCase const cases[] = {
        { "sync_any", R"({"cred": {"__text__": 0}})", { "long" }, true, R"("long")" },
        { "sync_any", R"({"cred": [{"__text__": 1}, "x", {"a": {"__text__": 0}}]})", { "zero", "one" }, true, R"(["one","x",{"a":"zero"}])" },
        { "sync_any", R"({"cred": {"__text__": 0}})", { std::string("a\0b", 3) }, true, "\"a\\u0000b\"" },
        { "async_size", R"({"args": {"sessionId": {"__text__": 0}}})", { "s" }, true, R"({"cols":80,"rows":24,"sessionId":"s"})" },
        // Without texts an object of that shape is only an object.
        { "sync_any", R"({"cred": {"__text__": 0}})", {}, true, R"({"__text__":0})" },
        // Not a place: another key beside it, or an index that is not a whole number.
        { "sync_any", R"({"cred": {"__text__": 0, "b": 1}})", { "t" }, false, misplaced },
        { "sync_any", R"({"cred": {"__text__": "0"}})", { "t" }, false, misplaced },
        { "sync_any", R"({"cred": {"__text__": 1}})", { "t" }, false, misplaced },
        { "sync_any", R"({"cred": [{"__text__": 0}, {"__text__": 0}]})", { "t" }, false, misplaced },
        { "sync_any", R"({"cred": {"__text__": 0}})", { "t", "unplaced" }, false, misplaced },
    };
    for (auto const& c : cases) {
        std::promise<vantrel::testing::Outcome> promise;
        auto future = promise.get_future();
        dispatcher.handle({ c.command, c.payload, nullptr, std::make_unique<vantrel::testing::PromiseReply>(std::move(promise)), nullptr, c.texts });
        auto outcome = future.get();
        EXPECT_EQ(outcome.resolved, c.resolved) << c.payload << ": " << outcome.error;
        EXPECT_EQ(outcome.resolved ? outcome.value.dump() : outcome.error, c.value_or_error) << c.payload;
    }
}

TEST_F(DispatcherTest, MalformedMessageIsRejectedAndRunsNothing)
{
    std::atomic<int> runs { 0 };
    dispatcher.add_sync("count", {}, [&](ipc::CommandCall&) -> Result<Json> { ++runs; return Json(); });
    for (auto payload : { "{", "[1,", "not json", "{\"a\":}", "{\"n\": 4e888}", "{\"n\": [-1e400]}" }) {
        auto outcome = call_command_text(dispatcher, "count", payload);
        EXPECT_FALSE(outcome.resolved);
        EXPECT_TRUE(outcome.error.starts_with("malformed message")) << outcome.error;
    }
    EXPECT_EQ(runs, 0);
}

// Values nest at most 127 levels, the payload object included; deeper ones are refused before
// anything copies or writes them, however deep they go.
TEST_F(DispatcherTest, NestingIsBoundedForEveryMessage)
{
    auto nested = [](std::size_t levels) {
        return "{\"cred\": " + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    auto deepest = call_command_text(dispatcher, "sync_any", nested(127));
    ASSERT_TRUE(deepest.resolved) << deepest.error;
    EXPECT_EQ(deepest.value.dump(), std::string(126, '[') + std::string(126, ']'));

    std::string const refusal = "malformed message: nested deeper than 127 levels";
    for (std::size_t levels : { 128, 70000, 1000000 }) {
        for (char const* command : { "sync_any", "async_size" }) {
            auto outcome = call_command_text(dispatcher, command, nested(levels));
            EXPECT_FALSE(outcome.resolved) << command << " " << levels;
            EXPECT_EQ(outcome.error, refusal) << command << " " << levels;
        }
    }
    auto objects = call_command_text(dispatcher, "sync_any", "{\"cred\": " + std::string(200000, ' ') + [] {
        std::string text;
        for (int i = 0; i < 100000; ++i)
            text += "{\"a\":";
        return text;
    }());
    EXPECT_EQ(objects.error, refusal);
}

TEST_F(DispatcherTest, OrderedCommandsStartInArrivalOrder)
{
    std::mutex mutex;
    std::vector<int> seen;
    dispatcher.add_async("ordered", { ipc::param<int>("n") }, [&](ipc::CommandCall call) -> asio::awaitable<Result<Json>> {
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

// A key that the registration does not name is a fault of the command's code: it is refused
// however the page called, and the text names the command and the key.
TEST(DispatcherDeclarations, KeysOutsideTheDeclarationAreRefused)
{
    StateRegistry states;
    ipc::Dispatcher dispatcher { states };
    dispatcher.add_sync("reads_more", { ipc::param<std::string>("name") }, [](ipc::CommandCall& call) -> Result<Json> {
        return Json { call.args.get<std::string>("name"), call.args.get<bool>("enabled") };
    });
    dispatcher.add_sync("undeclared", [](ipc::CommandCall& call) -> Result<Json> { return Json(call.args.get<std::string>("name")); });
    dispatcher.add_sync("undeclared_channel", {}, [](ipc::CommandCall& call) -> Result<Json> {
        call.args.channel("onData");
        return Json();
    });
    dispatcher.add_async("async_reads_more", {}, [](ipc::CommandCall call) -> asio::awaitable<Result<Json>> {
        co_return Json(call.args.get<std::optional<std::string>>("note").value_or("none"));
    });
    dispatcher.add_sync("reads_nothing", [](ipc::CommandCall&) -> Result<Json> { return Json("ran"); });

    RejectCase const cases[] = {
        { "reads_more", R"({"name": "a", "enabled": true})", "internal error: command `reads_more` reads `enabled`, which its registration does not declare" },
        { "undeclared", R"({"name": "a"})", "internal error: command `undeclared` was registered without its parameters and reads `name`" },
        { "undeclared_channel", R"({"onData": {"__channel__": 1}})", "internal error: command `undeclared_channel` reads `onData`, which its registration does not declare" },
        { "async_reads_more", R"({})", "internal error: command `async_reads_more` reads `note`, which its registration does not declare" },
    };
    for (auto const& c : cases) {
        auto outcome = call_command_text(dispatcher, c.command, c.payload);
        EXPECT_FALSE(outcome.resolved) << c.command;
        EXPECT_EQ(outcome.error, c.error) << c.command;
    }
    // Keys the page sends beyond the declaration are not read, so they stop nothing.
    auto extra = call_command_text(dispatcher, "reads_nothing", R"({"anything": 1})");
    ASSERT_TRUE(extra.resolved) << extra.error;
    EXPECT_EQ(extra.value, Json("ran"));
}

TEST(DispatcherDeclarations, CommandTableListsEveryCommandWithItsParameters)
{
    StateRegistry states;
    ipc::Dispatcher dispatcher { states };
    auto none = [](ipc::CommandCall&) -> Result<Json> { return Json(); };
    dispatcher.add_async("open", { ipc::param<OpenArgs>("args"), ipc::channel_param("onData") },
        [](ipc::CommandCall) -> asio::awaitable<Result<Json>> { co_return Json(); });
    dispatcher.add_sync("note", { ipc::param<std::optional<std::string>>("note"), ipc::param<std::vector<std::string>>("tags") }, none);
    dispatcher.add_sync("bare", {}, none);
    dispatcher.add_sync("legacy", none);

    auto const expected = Json::parse(R"([
        {"name": "bare", "params": []},
        {"name": "legacy", "params": null},
        {"name": "note", "params": [{"key": "note", "required": false}, {"key": "tags", "required": true}]},
        {"name": "open", "params": [
            {"key": "args", "required": true, "fields": [
                {"key": "sessionId", "required": true},
                {"key": "size", "required": true, "fields": [{"key": "cols", "required": false}, {"key": "rows", "required": false}]},
                {"key": "previous", "required": false, "fields": [{"key": "cols", "required": false}, {"key": "rows", "required": false}]}
            ]},
            {"key": "onData", "required": true}
        ]}
    ])");
    EXPECT_EQ(dispatcher.command_table(), expected) << dispatcher.command_table().dump(2);
}

}
