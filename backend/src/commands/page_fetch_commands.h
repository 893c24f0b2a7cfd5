#pragma once

#include "ipc/dispatcher.h"
#include "net/address_class.h"

namespace vantrel::commands {

// `util_fetch_url` {url}: the readable text of a public web page, as
//   {text, truncated}                                  the page (cut to the limits when longer)
//   {redirect: {statusCode, originalUrl, redirectUrl}} it moved to another host (not followed)
//   {error}                                            refused or failed, and why
// Only the test executable passes LoopbackAccess::Allowed.
void register_page_fetch_commands(ipc::Dispatcher&, net::LoopbackAccess loopback);

// Fetches under way end soon: the application quits.
void abandon_page_fetches();

}
