#pragma once

// How commands reach the child web views of the main window (the integrated browser's pages).
// Commands run on runtime threads; the GUI carries each call out on the main thread, which
// owns the views, and resumes the caller when it is done. Views are named by their label.
//
// Nothing calls this yet: the browser commands will reach it through their command call, as
// they reach the page through `PageLink`, and the GUI will implement it over GtkOverlay.

#include "base/result.h"

#include <asio/awaitable.hpp>

#include <string>

namespace vantrel::ipc {

// Logical points from the top-left corner of the main window's content area.
struct ViewBounds {
    double x { 0 };
    double y { 0 };
    double width { 1 };
    double height { 1 };
};

class ChildViews {
public:
    virtual ~ChildViews() = default;

    // Creates the view showing `url`, or places and shows the view that has the label already.
    virtual asio::awaitable<Result<Unit>> create(std::string label, std::string url, ViewBounds bounds) = 0;
    virtual asio::awaitable<Result<Unit>> navigate(std::string label, std::string url) = 0;
    // Runs a page script in the view; its value is not read.
    virtual asio::awaitable<void> run_script(std::string label, std::string script) = 0;
    virtual asio::awaitable<void> set_visible(std::string label, bool visible) = 0;
    virtual asio::awaitable<void> set_bounds(std::string label, ViewBounds bounds) = 0;
    virtual asio::awaitable<void> close(std::string label) = 0;
};

}
