/*
 * Hands out and replaces a user's data blob under a version number. A push names the version it
 * started from, and the store decides whether to accept it, so a device can't unknowingly
 * overwrite another's change.
 */
#include "blocking.h"
#include "http/api.h"
#include "storage/account_store.h"

namespace vantrel::service {

using boost::asio::awaitable;

namespace {

std::string entity_tag(std::int64_t version)
{
    // The quotes belong to the tag: version 7 gives "v7".
    return "\"v" + std::to_string(version) + "\"";
}

}

awaitable<ApiReply> handle_pull(ApiContext& context, ApiRequest const& request, Caller const& caller)
{
    auto read = [&] { return context.store.read_data(caller.user_id); };
    auto data = co_await on_blocking_pool(context.blocking, std::move(read));
    auto tag = entity_tag(data.version);
    // Only this one exact tag matches; anything else, a list of tags included, gets the full
    // reply.
    if (trimmed(request.if_none_match) == tag)
        co_return ApiReply { 304, nullptr, { { "etag", tag } } };
    nlohmann::json body { { "version", data.version } };
    // Without a stored blob the reply has a version but no blob member.
    if (data.blob)
        body["blob"] = *data.blob;
    co_return ApiReply { 200, std::move(body), { { "etag", tag } } };
}

awaitable<ApiReply> handle_push(ApiContext& context, ApiRequest const& request, Caller const& caller)
{
    auto blob = text_member(request.body, "blob");
    if (!blob || blob->empty())
        co_return invalid_field("blob");
    auto base = request.body.find("baseVersion");
    // Only a JSON integer passes: 3.0 and "3" are both refused.
    if (base == request.body.end() || !base->is_number_integer())
        co_return invalid_field("baseVersion");
    auto base_version = base->get<std::int64_t>();
    auto write = [&] { return context.store.write_data(caller.user_id, base_version, *blob); };
    auto outcome = co_await on_blocking_pool(context.blocking, std::move(write));
    if (!outcome.stored) {
        auto reply = refusal(409, "version_conflict", "Your data was changed on another device");
        // The version the store reports goes along with the refusal, so the client learns which
        // one its change collided with.
        reply.body["version"] = outcome.version;
        co_return reply;
    }
    co_return ApiReply { 200, { { "version", outcome.version } }, { { "etag", entity_tag(outcome.version) } } };
}

}
