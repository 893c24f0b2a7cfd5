/*
 * Runs HTTP requests for the page in steps, which a numeric `rid` ties together. `fetch` builds a
 * transfer and files it in the table, `fetch_send` sends it and answers the response head, and
 * `fetch_read_body` is called repeatedly until `done`. A transfer leaves the table after its last
 * chunk, on a failed send or read, or when cancelled, and its `rid` is unknown from then on. One
 * static `HttpPlugin` holds the client and the table for all callers.
 */
#include "commands/http_commands.h"

#include "base/base64.h"
#include "ipc/args.h"
#include "net/http_client.h"
#include "net/http_request.h"
#include "net/transfer_table.h"

#include <string>

namespace vantrel {

VANTREL_RECORD_FIELDS(net::HttpHeader, "HttpHeader", field("name", &R::name), field("value", &R::value));

VANTREL_RECORD_FIELDS(net::ClientConfig, "ClientConfig",
    field("method", &R::method),
    field("url", &R::url),
    field("headers", &R::headers),
    field("data", &R::data),
    field("connectTimeout", &R::connect_timeout),
    field("maxRedirections", &R::max_redirections));

}

namespace vantrel::commands {

using net::HttpClient;
using net::Transfer;
using net::TransferTable;
using net::ClientConfig;
using net::ResponseHead;
using net::make_http_request;

namespace {

Json head_to_json(ResponseHead const& head, std::uint32_t rid)
{
    // An array of pairs rather than an object, so that repeated names survive: two `set-cookie`
    // headers stay two entries.
    Json headers = Json::array();
    for (auto const& [name, value] : head.headers)
        headers.push_back(Json::array({ name, value }));
    return Json {
        { "status", head.status },
        { "statusText", head.status_text },
        { "url", head.url },
        { "headers", std::move(headers) },
        { "rid", rid },
    };
}

// The arguments of one module command, which reads only the keys given here.
ipc::Args module_args(std::string const& command, Json arguments, ipc::Params params)
{
    return ipc::Args(command, std::move(arguments), nullptr, std::make_shared<ipc::Params const>(std::move(params)));
}

// Called inside the try block of `handle`, so an `ArgumentError` raised here ends as a failed
// result.
std::uint32_t request_id(std::string const& command, Json arguments)
{
    return module_args(command, std::move(arguments), { ipc::param<std::uint32_t>("rid") }).get<std::uint32_t>("rid");
}

Failure unknown_resource(std::uint32_t rid)
{
    return fail("unknown resource id " + std::to_string(rid));
}

class HttpPlugin {
public:
    // By value: the task may run after the caller's arguments are gone.
    asio::awaitable<Result<Json>> handle(std::string command, Json arguments)
    {
        // Covers the branches as well as the argument reading, so an `ArgumentError` does not
        // leave the coroutine as an exception. Other exceptions still pass through.
        try {
            if (command == "fetch")
                co_return fetch(module_args(command, std::move(arguments), { ipc::param<ClientConfig>("clientConfig") }));
            if (command == "fetch_send")
                co_return co_await send(request_id(command, std::move(arguments)));
            if (command == "fetch_read_body")
                co_return co_await read_body(request_id(command, std::move(arguments)));
            // Both names share one path, because removing the transfer is the same before and
            // during the body.
            if (command == "fetch_cancel" || command == "fetch_cancel_body")
                co_return cancel(request_id(command, std::move(arguments)));
            co_return fail("Command plugin:http|" + command + " not found");
        } catch (ipc::Args::ArgumentError const& error) {
            co_return fail(error.what());
        }
    }

    void cancel_all()
    {
        // The table gives up its transfers, so their `rid` values are unknown afterwards, while
        // the plugin can still take new requests.
        for (auto& transfer : m_transfers.take_all())
            m_client.cancel(std::move(transfer));
    }

private:
    Result<Json> fetch(ipc::Args const& args)
    {
        // Nothing is sent yet. A request that cannot be built fails before a `rid` is given out;
        // otherwise the answer is the bare number.
        TRY(auto request, make_http_request(args.get<ClientConfig>("clientConfig")));
        TRY(auto transfer, Transfer::create(std::move(request)));
        return Json(m_transfers.add(std::move(transfer)));
    }

    asio::awaitable<Result<Json>> send(std::uint32_t rid)
    {
        auto transfer = m_transfers.find(rid);
        if (!transfer)
            co_return unknown_resource(rid);
        // Stops a second `fetch_send` for the same `rid`, and leaves the entry in the table for
        // the first one.
        if (!transfer->claim_send())
            co_return fail("request " + std::to_string(rid) + " was already sent");
        auto head = co_await m_client.send(transfer);
        if (!head) {
            // A cancel may have removed the entry during the wait, in which case there is nothing
            // left to take.
            m_transfers.take(rid);
            co_return fail(head.error());
        }
        co_return head_to_json(head.value(), rid);
    }

    asio::awaitable<Result<Json>> read_body(std::uint32_t rid)
    {
        auto transfer = m_transfers.find(rid);
        if (!transfer)
            co_return unknown_resource(rid);
        // Reading too early does not end the transfer: it stays in the table and can still be
        // sent.
        if (!transfer->was_sent())
            co_return fail("request " + std::to_string(rid) + " was not sent");
        auto chunk = co_await m_client.read(transfer);
        // A failure and the last chunk both end the transfer. The last chunk's data still goes out
        // below with `done` true, and a further read finds no such `rid`.
        if (!chunk || chunk.value().done)
            m_transfers.take(rid);
        if (!chunk)
            co_return fail(chunk.error());
        // JSON strings cannot hold arbitrary bytes, so the chunk travels as Base64, where three
        // bytes become four characters.
        co_return Json { { "data", base64_encode(chunk.value().data) }, { "done", chunk.value().done } };
    }

    Result<Json> cancel(std::uint32_t rid)
    {
        // An unknown `rid` is no error, since the transfer may have just ended by itself;
        // cancelling twice is therefore harmless.
        if (auto transfer = m_transfers.take(rid))
            m_client.cancel(std::move(transfer));
        return Json(nullptr);
    }

    HttpClient m_client;
    // Declared after the client so that it is freed first: the client frees the transfers last.
    TransferTable m_transfers;
};

HttpPlugin& plugin()
{
    // Created on first use, which the language makes thread-safe, and shared, so a `rid` means the
    // same transfer to every caller.
    static HttpPlugin instance;
    return instance;
}

}

// A plain function, not a coroutine, so `command` and `args` are copied before it returns, even if
// the task starts later.
asio::awaitable<Result<Json>> handle_http_command(std::string_view command, Json const& args)
{
    return plugin().handle(std::string(command), args);
}

void cancel_http_transfers()
{
    plugin().cancel_all();
}

}
