/*
 * Forwards the browser commands to the window's child views, where a label picks the view. The
 * handlers read their arguments first and then await the matching call on `call.views`. Without a
 * view host `browser_create` fails, while the other view commands answer null as if done.
 * `browser_can_frame` uses no view and asks the network code instead.
 */
#include "commands/browser_commands.h"

#include "ipc/child_views.h"
#include "net/frame_check.h"

namespace vantrel::commands {

namespace {

// The keys `bounds_of` reads.
ipc::Params bounds_params()
{
    return { ipc::param<double>("x"), ipc::param<double>("y"), ipc::param<double>("width"), ipc::param<double>("height") };
}

// Must read the same four keys that `bounds_params` declares, so a change to one function needs
// the same change in the other.
ipc::ViewBounds bounds_of(ipc::Args const& args)
{
    return ipc::ViewBounds { args.get<double>("x"), args.get<double>("y"), args.get<double>("width"), args.get<double>("height") };
}

// Success carries no data and becomes null; a failure keeps its text.
Result<Json> answer(Result<Unit> outcome)
{
    if (!outcome)
        return fail(outcome.error());
    return Json(nullptr);
}

// Both parameters are values because a coroutine keeps values in its own frame, whereas references
// could dangle once the registered handler has returned.
asio::awaitable<Result<Json>> run_page_script(ipc::CommandCall call, std::string script)
{
    auto label = call.args.get<std::string>("label");
    if (call.views)
        co_await call.views->run_script(std::move(label), std::move(script));
    co_return Json(nullptr);
}

// A page script of the view whose value is not read; a view that is gone is no failure.
void add_script_command(ipc::Dispatcher& dispatcher, std::string name, std::string script)
{
    // The lambda can be called many times, so it passes a copy of `script` and keeps its own. It
    // is no coroutine itself: the one it returns owns that copy and does not depend on the
    // capture.
    dispatcher.add_async(std::move(name), { ipc::param<std::string>("label") }, [script = std::move(script)](ipc::CommandCall call) { return run_page_script(std::move(call), script); });
}

}

void register_browser_commands(ipc::Dispatcher& dispatcher)
{
    auto create_params = bounds_params();
    // Puts the two keys ahead of the bounds, which gives `label`, `url`, `x`, `y`, `width`,
    // `height`.
    create_params.insert(create_params.begin(), { ipc::param<std::string>("label"), ipc::param<std::string>("url") });
    dispatcher.add_async("browser_create", std::move(create_params), [](ipc::CommandCall call) -> asio::awaitable<Result<Json>> {
        auto label = call.args.get<std::string>("label");
        auto url = call.args.get<std::string>("url");
        auto const bounds = bounds_of(call.args);
        // No view can come into being without a host, so this is reported rather than answered
        // with null.
        if (!call.views)
            co_return fail("no main window");
        co_return answer(co_await call.views->create(std::move(label), std::move(url), bounds));
    });
    dispatcher.add_async("browser_navigate", { ipc::param<std::string>("label"), ipc::param<std::string>("url") }, [](ipc::CommandCall call) -> asio::awaitable<Result<Json>> {
        auto label = call.args.get<std::string>("label");
        auto url = call.args.get<std::string>("url");
        // A missing host counts as nothing to do, but a navigation that the host refuses is still
        // reported through `answer`.
        if (!call.views)
            co_return Json(nullptr);
        co_return answer(co_await call.views->navigate(std::move(label), std::move(url)));
    });
    // These scripts run in the view's own page, so they act on that page's history and loading,
    // not on those of the caller.
    add_script_command(dispatcher, "browser_back", "history.back()");
    add_script_command(dispatcher, "browser_forward", "history.forward()");
    add_script_command(dispatcher, "browser_reload", "location.reload()");
    add_script_command(dispatcher, "browser_stop", "window.stop()");
    dispatcher.add_async("browser_show", { ipc::param<std::string>("label"), ipc::param<bool>("visible") }, [](ipc::CommandCall call) -> asio::awaitable<Result<Json>> {
        auto label = call.args.get<std::string>("label");
        auto const visible = call.args.get<bool>("visible");
        // The page gets null whether or not a host was there to change the view.
        if (call.views)
            co_await call.views->set_visible(std::move(label), visible);
        co_return Json(nullptr);
    });
    // A fresh list is needed, since `create_params` was moved into its command and also held
    // `url`.
    auto bounds_and_label = bounds_params();
    bounds_and_label.insert(bounds_and_label.begin(), ipc::param<std::string>("label"));
    dispatcher.add_async("browser_set_bounds", std::move(bounds_and_label), [](ipc::CommandCall call) -> asio::awaitable<Result<Json>> {
        auto label = call.args.get<std::string>("label");
        auto const bounds = bounds_of(call.args);
        if (call.views)
            co_await call.views->set_bounds(std::move(label), bounds);
        co_return Json(nullptr);
    });
    dispatcher.add_async("browser_close", { ipc::param<std::string>("label") }, [](ipc::CommandCall call) -> asio::awaitable<Result<Json>> {
        auto label = call.args.get<std::string>("label");
        // Closing without a host is answered as done, so a caller need not check first.
        if (call.views)
            co_await call.views->close(std::move(label));
        co_return Json(nullptr);
    });
    dispatcher.add_async("browser_can_frame", { ipc::param<std::string>("url") }, [](ipc::CommandCall call) -> asio::awaitable<Result<Json>> {
        auto url = call.args.get<std::string>("url");
        // The outcome of the check is itself the answer, not wrapped in an object.
        co_return Json(co_await net::can_frame(std::move(url)));
    });
}

}
