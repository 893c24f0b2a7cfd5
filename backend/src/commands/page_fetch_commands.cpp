/*
 * Serves `util_fetch_url` by running a blocking page fetch on a new thread and resuming the
 * waiting coroutine with the JSON reply. The fetch threads are detached, so nobody joins them. The
 * one state they share is a quit flag, which each fetch gets by pointer and which is raised when
 * the application ends.
 */
#include "commands/page_fetch_commands.h"

#include "base/resume.h"
#include "net/page_fetch.h"

#include <atomic>
#include <thread>

namespace vantrel::commands {

namespace {

// Has static lifetime because detached threads keep its address; an object owned by a command
// could be gone before they look at it.
std::atomic<bool> g_quitting { false };

Json reply_json(Result<net::PageFetchOutcome> const& outcome)
{
    if (!outcome)
        return Json { { "error", outcome.error() } };
    if (auto const* page = std::get_if<net::PageText>(&outcome.value()))
        return Json { { "text", page->text }, { "truncated", page->truncated } };
    // Reached when the outcome is neither an error nor a text. A further alternative in the
    // outcome type needs its own branch above, or std::get throws here.
    auto const& moved = std::get<net::CrossHostRedirect>(outcome.value());
    return Json { { "redirect", { { "statusCode", moved.status_code }, { "originalUrl", moved.original_url }, { "redirectUrl", moved.redirect_url } } } };
}

// On a thread of its own: a slow site holds no worker of the runtime.
asio::awaitable<Json> fetch_on_own_thread(std::string url, net::LoopbackAccess loopback)
{
    return resume_on_executor<Json>([url = std::move(url), loopback](auto resume) mutable {
        std::thread([url = std::move(url), loopback, resume = std::move(resume)]() mutable {
            net::PageFetchOptions options { loopback, {}, &g_quitting };
            resume(reply_json(net::fetch_page(url, options)));
        }).detach();
    });
}

}

void register_page_fetch_commands(ipc::Dispatcher& dispatcher, net::LoopbackAccess loopback)
{
    dispatcher.add_async("util_fetch_url", { ipc::param<std::string>("url") }, [loopback](ipc::CommandCall call) -> asio::awaitable<Result<Json>> {
        auto url = call.args.get<std::string>("url");
        co_return co_await fetch_on_own_thread(std::move(url), loopback);
    });
}

void abandon_page_fetches()
{
    // Nothing sets the flag back, so a fetch started after this call sees it raised too.
    g_quitting = true;
}

}
