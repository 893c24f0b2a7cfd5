#include "gui/window_close_guard.h"

#include "gui/main_window.h"
#include "gui/web_page.h"

#include <utility>

namespace vantrel::gui {

WindowCloseGuard::WindowCloseGuard(MainWindow& window, std::shared_ptr<WebPage> page, std::chrono::milliseconds take_up_limit)
    : m_window(window)
    , m_page(std::move(page))
    , m_take_up_limit(take_up_limit)
    , m_self(std::make_shared<WindowCloseGuard*>(this))
    , m_terminated(window.view(), "web-process-terminated", G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
        auto* guard = static_cast<WindowCloseGuard*>(self);
        guard->m_web_process_gone = true;
        // The page that was asked is gone with its unsaved work: nothing is left to ask.
        if (guard->awaiting_page())
            guard->close_now();
    }), this)
    , m_load_started(window.view(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        if (event == WEBKIT_LOAD_STARTED)
            static_cast<WindowCloseGuard*>(self)->m_web_process_gone = false;
    }), this)
{
    m_window.set_close_request_handler([this] { return keep_open(); });
}

WindowCloseGuard::~WindowCloseGuard()
{
    m_window.set_close_request_handler(nullptr);
    stop_timer();
}

// Every close request goes to the page again, so that a page that took up an earlier one and
// then stopped answering is closed by the next request.
bool WindowCloseGuard::keep_open()
{
    if (m_web_process_gone || !m_page->listens(kEvent))
        return false;
    auto const request = ++m_request;
    stop_timer();
    m_timer = g_timeout_add(static_cast<guint>(m_take_up_limit.count()), +[](gpointer self) -> gboolean {
        auto* guard = static_cast<WindowCloseGuard*>(self);
        guard->m_timer = 0;
        guard->close_now();
        return G_SOURCE_REMOVE;
    }, this);
    m_page->emit_taken(kEvent, Json(), [guard = std::weak_ptr(m_self), request](bool taken) {
        if (auto self = guard.lock())
            (*self)->taken(request, taken);
    });
    return true;
}

void WindowCloseGuard::taken(std::uint64_t request, bool taken)
{
    if (request != m_request)
        return;
    if (taken) {
        ++m_request;
        stop_timer();
    } else {
        close_now();
    }
}

// Answers still on their way for an earlier request no longer count.
void WindowCloseGuard::close_now()
{
    ++m_request;
    stop_timer();
    m_window.close();
}

void WindowCloseGuard::stop_timer()
{
    if (m_timer != 0)
        g_source_remove(std::exchange(m_timer, 0));
}

}
