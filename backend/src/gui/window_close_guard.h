#pragma once

// The page decides whether the window may close: a close by the window manager becomes the
// event "window:close-requested" for the page, which asks about its unsaved work and then
// closes the window itself. A page that cannot take the question up never keeps it open.

#include "gui/gobject_ref.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace vantrel::gui {

class MainWindow;
class WebPage;

class WindowCloseGuard {
public:
    static constexpr char const* kEvent = "window:close-requested";
    // As long as a window manager waits for a ping's answer before it calls a window hung.
    static constexpr std::chrono::milliseconds kTakeUpLimit { 5000 };

    WindowCloseGuard(MainWindow& window, std::shared_ptr<WebPage> page, std::chrono::milliseconds take_up_limit = kTakeUpLimit);
    ~WindowCloseGuard();
    WindowCloseGuard(WindowCloseGuard const&) = delete;
    WindowCloseGuard& operator=(WindowCloseGuard const&) = delete;

    // Whether a close request waits for the page to take it up.
    bool awaiting_page() const { return m_timer != 0; }

private:
    bool keep_open();
    void taken(std::uint64_t request, bool taken);
    void close_now();
    void stop_timer();

    MainWindow& m_window;
    std::shared_ptr<WebPage> m_page;
    std::chrono::milliseconds m_take_up_limit;
    std::shared_ptr<WindowCloseGuard*> m_self;
    SignalConnection m_terminated;
    SignalConnection m_load_started;
    std::uint64_t m_request { 0 };
    guint m_timer { 0 };
    bool m_web_process_gone { false };
};

}
