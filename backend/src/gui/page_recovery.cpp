/*
 * Reloads the start page when its web process ends, using one flag to break crash loops. A
 * finished load sets the flag and a termination clears it, so each recovery needs a completed load
 * before it.
 */
#include "gui/page_recovery.h"

#include "base/app_log.h"
#include "gui/main_window.h"

#include <utility>

namespace vantrel::gui {

PageRecovery::PageRecovery(MainWindow& window, std::string start_uri)
    : m_window(window)
    , m_start_uri(std::move(start_uri))
    , m_terminated(window.view(), "web-process-terminated", G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
        static_cast<PageRecovery*>(self)->terminated(reason);
    }), this)
    , m_load_finished(window.view(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        if (event == WEBKIT_LOAD_FINISHED)
            static_cast<PageRecovery*>(self)->m_loaded = true;
    }), this)
{
}

void PageRecovery::terminated(WebKitWebProcessTerminationReason reason)
{
    // Ended by us (the window is going): nothing to recover.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    char const* const why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory" : "crashed";
    // Reads and clears the flag in one step: a crash after a finished load reloads, and a second
    // crash before the next finished load stops here.
    if (!std::exchange(m_loaded, false)) {
        log_error(std::string("window: the page's web process ended again before its page had loaded (") + why + "); not loading it again");
        return;
    }
    log_warn(std::string("window: the page's web process ended (") + why + "); loading the page again");
    // The query is appended with "?", so the start address must not carry one already.
    m_window.load(m_start_uri + "?" + kQuery + "=" + why);
}

}
