#pragma once

// A main page whose web process ends unasked (a crash, the memory limit) would leave the
// window blank: the page is loaded again, with the reason in its address
// ("?recovered=crashed" or "?recovered=memory") so that it can tell the user. A page that dies
// again before its load is done is left as it is, rather than loaded over and over.

#include "gui/gobject_ref.h"

#include <webkit2/webkit2.h>

#include <string>

namespace vantrel::gui {

class MainWindow;

class PageRecovery {
public:
    PageRecovery(MainWindow& window, std::string start_uri);
    PageRecovery(PageRecovery const&) = delete;
    PageRecovery& operator=(PageRecovery const&) = delete;

    static constexpr char const* kQuery = "recovered";

private:
    void terminated(WebKitWebProcessTerminationReason reason);

    MainWindow& m_window;
    std::string m_start_uri;
    SignalConnection m_terminated;
    SignalConnection m_load_finished;
    bool m_loaded { false };
};

}
