// Closing the window by the window manager, in a real window: the page decides while it can
// answer, and the window closes whenever it cannot.
#include "gui/window_close_guard.h"
#include "support/gui/live_page.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

class WindowCloseGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vantrel::testing::LivePage::display_available())
            GTEST_SKIP() << "needs a display";
        live.emplace(home.app_data(), dispatcher);
        g_signal_connect(live->window().window(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer closed) {
            *static_cast<bool*>(closed) = true;
        }), &closed);
    }

    // The window manager's close: a delete event for the window, taken in a later turn of the
    // main loop.
    void request_close(gui::WindowCloseGuard const& guard)
    {
        gtk_window_close(live->window().window());
        ASSERT_TRUE(live->spin_until([&] { return guard.awaiting_page() || closed; }, 10s));
    }

    void listen(std::string const& handler)
    {
        live->run("return window.__VANTREL_IPC__.listen('window:close-requested', " + handler + ").then(() => true)");
    }

    vantrel::testing::TempHome home;
    StateRegistry states;
    ipc::Dispatcher dispatcher { states };
    std::optional<vantrel::testing::LivePage> live;
    bool closed { false };
};

TEST_F(WindowCloseGuardTest, ClosesAtOnceWhenThePageDoesNotListen)
{
    gui::WindowCloseGuard guard(live->window(), live->page_link(), 60s);
    request_close(guard);
    EXPECT_TRUE(closed);
}

TEST_F(WindowCloseGuardTest, ThePageIsAskedEachTimeAndClosesTheWindowItself)
{
    gui::WindowCloseGuard guard(live->window(), live->page_link(), 60s);
    live->run("window.__requests = 0; return true");
    listen("() => { window.__requests++; }");
    for (int asked = 1; asked <= 2; ++asked) {
        request_close(guard);
        ASSERT_TRUE(live->spin_until([&] { return live->run("return window.__requests") == asked && !guard.awaiting_page(); }, 10s));
        EXPECT_FALSE(closed) << "request " << asked;
    }
    // The page's own close is not asked again: the page never answers a question, and the
    // window closes.
    live->run("window.__VANTREL_IPC__.invoke('plugin:window|close', {}); return true");
    EXPECT_TRUE(live->spin_until([&] { return closed; }, 10s));
}

struct Unanswering {
    char const* what;
    std::chrono::milliseconds limit;
    bool end_web_process;
};

void PrintTo(Unanswering const& c, std::ostream* out) { *out << c.what; }

class UnansweringPageTest : public WindowCloseGuardTest, public ::testing::WithParamInterface<Unanswering> { };

TEST_P(UnansweringPageTest, DoesNotKeepTheWindow)
{
    gui::WindowCloseGuard guard(live->window(), live->page_link(), GetParam().limit);
    // The page's main thread hangs on the question.
    listen("() => { const end = Date.now() + 5000; while (Date.now() < end); }");
    request_close(guard);
    if (GetParam().end_web_process) {
        EXPECT_TRUE(guard.awaiting_page());
        webkit_web_view_terminate_web_process(live->view());
    }
    EXPECT_TRUE(live->spin_until([&] { return closed; }, 10s));
}

INSTANTIATE_TEST_SUITE_P(WindowCloseGuard, UnansweringPageTest,
    ::testing::Values(Unanswering { "HungPage", 500ms, false }, Unanswering { "WebProcessEnded", 60s, true }),
    [](auto const& info) { return std::string(info.param.what); });

}
