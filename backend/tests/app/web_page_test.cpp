// Channel and event pushes into a real web view, through the real IPC bridge and asset scheme.
#include "app/app_context.h"
#include "assets/asset_bundle.h"
#include "shell/asset_scheme.h"
#include "shell/ipc_bridge.h"
#include "shell/main_window.h"
#include "shell/module_commands.h"
#include "shell/web_page.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

using namespace vantrel;

namespace {

class WebPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || !gtk_init_check(nullptr, nullptr))
            GTEST_SKIP() << "needs a display";
        auto dist = home.home() / "dist";
        std::filesystem::create_directories(dist);
        std::ofstream(dist / "index.html") << "<!doctype html><html><head><title>t</title></head><body></body></html>";
        bundle.emplace(assets::AssetBundle::from_folder(dist).take());
        provider.emplace(bundle->tables());
        window.emplace(context.config.main_window(), home.app_data(), shell::AutomationMode::Off);
        page = std::make_shared<shell::WebPage>(window->view());
        shell::register_asset_scheme(window->context(), window->view(), *provider);
        modules.emplace(context.config, context.permissions, *window, *page, [] {}, nullptr);
        bridge.emplace(window->content_manager(), window->view(), page, dispatcher, *modules);
        g_signal_connect(window->view(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
            if (event == WEBKIT_LOAD_FINISHED)
                *static_cast<bool*>(data) = true;
        }), &loaded);
        window->load("vantrel://localhost/index.html");
        window->show();
        ASSERT_TRUE(spin_until([&] { return loaded; }));
    }

    void TearDown() override
    {
        if (page)
            page->detach();
    }

    template<typename Predicate>
    bool spin_until(Predicate done, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline)
            g_main_context_iteration(nullptr, FALSE) || (std::this_thread::sleep_for(std::chrono::microseconds(200)), true);
        return done();
    }

    Json evaluate(std::string const& script)
    {
        struct Pending { bool done { false }; std::string json; } pending;
        webkit_web_view_evaluate_javascript(window->view(), script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* view, GAsyncResult* result, gpointer data) {
                auto* pending = static_cast<Pending*>(data);
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
                if (value) {
                    char* json = jsc_value_to_json(value, 0);
                    pending->json = json ? json : "null";
                    g_free(json);
                    g_object_unref(value);
                } else {
                    pending->json = Json(std::string("error: ") + error->message).dump();
                    g_error_free(error);
                }
                pending->done = true;
            },
            &pending);
        spin_until([&] { return pending.done; });
        return Json::parse(pending.json);
    }

    vantrel::testing::TempHome home;
    AppContext context = build_app_context(assets::AssetProvider(assets::AssetTables {}));
    std::optional<assets::AssetBundle> bundle;
    std::optional<assets::AssetProvider> provider;
    StateRegistry states;
    ipc::Dispatcher dispatcher { states };
    std::optional<shell::MainWindow> window;
    std::shared_ptr<shell::WebPage> page;
    std::optional<shell::ModuleCommands> modules;
    std::optional<shell::IpcBridge> bridge;
    bool loaded { false };
};

TEST_F(WebPageTest, HundredThousandChannelMessagesArriveCompleteAndInOrder)
{
    auto ref = evaluate("window.__got = []; window.__VANTREL_IPC__.channel((m) => { window.__got.push(m); }).__channel__");
    ASSERT_TRUE(ref.is_number()) << ref;
    auto channel = page->channel(ref.get<std::uint64_t>());
    constexpr int kMessages = 100000;
    std::atomic<bool> sent { false };
    std::thread sender([&] {
        for (int i = 0; i < kMessages; ++i) {
            channel->send(Json(std::to_string(i)));
            // Back-pressure: wait whenever the page is behind.
            std::promise<void> ready;
            channel->when_ready([&] { ready.set_value(); });
            ready.get_future().wait();
        }
        sent = true;
    });
    ASSERT_TRUE(spin_until([&] { return sent.load(); }));
    sender.join();
    ASSERT_TRUE(spin_until([&] { return evaluate("window.__got.length") == kMessages; }));
    EXPECT_EQ(evaluate("window.__got.every((m, i) => m === String(i))"), true);
}

TEST_F(WebPageTest, BacklogIsBoundedWhileThePageIsSlow)
{
    // The page takes each message only after a delay: the sender must be held back.
    auto ref = evaluate("window.__count = 0; window.__VANTREL_IPC__.channel(() => new Promise((r) => setTimeout(() => { window.__count++; r(); }, 20))).__channel__");
    auto channel = page->channel(ref.get<std::uint64_t>());
    std::string const chunk(256 * 1024, 'x');
    std::atomic<int> sent { 0 };
    std::atomic<bool> stop { false };
    std::thread sender([&] {
        while (!stop) {
            channel->send(Json(chunk));
            ++sent;
            std::promise<void> ready;
            channel->when_ready([&] { ready.set_value(); });
            ready.get_future().wait();
        }
    });
    spin_until([] { return false; }, std::chrono::seconds(2));
    stop = true;
    spin_until([&] { return false; }, std::chrono::seconds(1));
    sender.join();
    auto const taken = evaluate("window.__count").get<int>();
    // Whatever was sent but not taken stays within the ready backlog plus one chunk.
    EXPECT_LE(static_cast<std::size_t>(sent - taken) * chunk.size(), shell::WebPage::kReadyBacklog + chunk.size());
    EXPECT_GT(taken, 0);
}

TEST_F(WebPageTest, EventsReachListenersOnceAndOnlyWhenListened)
{
    page->emit("test:unheard", Json("dropped"));
    evaluate("window.__events = []; window.__VANTREL_IPC__.listen('test:event', (p) => window.__events.push(p)).then(() => { window.__listening = true; }); true");
    ASSERT_TRUE(spin_until([&] { return evaluate("window.__listening === true") == true; }));
    page->emit("test:event", Json { { "sessionId", "s1" } });
    page->emit("test:unheard", Json("dropped"));
    ASSERT_TRUE(spin_until([&] { return evaluate("window.__events.length") == 1; }));
    spin_until([] { return false; }, std::chrono::seconds(1));
    EXPECT_EQ(evaluate("window.__events"), Json::parse(R"([{"sessionId":"s1"}])"));
}

TEST_F(WebPageTest, ReloadClosesTheOldPagesChannels)
{
    auto ref = evaluate("window.__VANTREL_IPC__.channel(() => {}).__channel__");
    auto channel = page->channel(ref.get<std::uint64_t>());
    EXPECT_FALSE(channel->is_closed());
    loaded = false;
    webkit_web_view_reload(window->view());
    ASSERT_TRUE(spin_until([&] { return loaded; }));
    EXPECT_TRUE(channel->is_closed());
    bool ready = false;
    channel->when_ready([&] { ready = true; });
    EXPECT_TRUE(ready);
}

}
