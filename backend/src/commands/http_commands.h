#pragma once

// The http module: the page's fetch, carried out over libcurl with a streaming body.
// Its commands ("plugin:http|<command>") and their JSON replies:
//   fetch {clientConfig}  -> the resource id (number) of the prepared request; see ClientConfig
//   fetch_send {rid}      -> {status, statusText, url, headers: [[name, value], ...], rid} as soon
//                            as the response head arrived; `rid` names the body (the same id)
//   fetch_read_body {rid} -> {data: base64 of the next bytes, done: the body ended with them};
//                            answers as soon as any bytes are there
//   fetch_cancel {rid}, fetch_cancel_body {rid} -> null; stops the exchange and frees its id
//                            (an id that is already gone is not an error)
// A failure (refused address, transport error, unknown id) rejects the call with its text.

#include "base/result.h"
#include "base/json.h"

#include <asio/awaitable.hpp>

#include <string_view>

namespace vantrel::commands {

asio::awaitable<Result<Json>> handle_http_command(std::string_view command, Json const& args);

// Stops every exchange and frees its id: the page that could read them is gone.
void cancel_http_transfers();

}
