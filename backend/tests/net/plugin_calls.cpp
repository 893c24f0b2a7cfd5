#include "net/plugin_calls.h"

#include "base/runtime.h"
#include "base/base64.h"
#include "commands/http_commands.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace vantrel::testing {

namespace {

asio::awaitable<void> run_call(std::shared_ptr<std::promise<Result<Json>>> outcome, std::string command, Json args)
{
    outcome->set_value(co_await commands::handle_http_command(command, args));
}

}

std::future<Result<Json>> start_call(std::string command, Json args)
{
    auto outcome = std::make_shared<std::promise<Result<Json>>>();
    auto future = outcome->get_future();
    asio::co_spawn(runtime(), run_call(outcome, std::move(command), std::move(args)), asio::detached);
    return future;
}

Result<Json> wait_for(std::future<Result<Json>>& call)
{
    if (call.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        return fail("timed out");
    return call.get();
}

Result<Json> call(std::string command, Json args)
{
    auto future = start_call(std::move(command), std::move(args));
    return wait_for(future);
}

Json get_config(std::string const& url)
{
    return Json { { "method", "GET" }, { "url", url }, { "headers", Json::array() } };
}

std::uint32_t fetch(Json const& client_config)
{
    auto rid = call("fetch", Json { { "clientConfig", client_config } });
    EXPECT_TRUE(rid.ok()) << rid.error();
    return rid.ok() ? rid.value().get<std::uint32_t>() : 0;
}

Result<Json> send(std::uint32_t rid)
{
    return call("fetch_send", Json { { "rid", rid } });
}

Result<Json> read_body(std::uint32_t rid)
{
    return call("fetch_read_body", Json { { "rid", rid } });
}

std::string chunk_bytes(Json const& reply)
{
    auto bytes = base64_decode(reply.at("data").get<std::string>());
    EXPECT_TRUE(bytes.has_value()) << "data is not base64";
    return bytes.value_or("");
}

ReadBody read_to_end(std::uint32_t rid)
{
    ReadBody body;
    for (;;) {
        auto reply = read_body(rid);
        if (!reply) {
            body.failure = reply.error();
            return body;
        }
        auto bytes = chunk_bytes(reply.value());
        body.chunk_sizes.push_back(bytes.size());
        body.data += bytes;
        if (reply.value().at("done").get<bool>())
            return body;
    }
}

}
