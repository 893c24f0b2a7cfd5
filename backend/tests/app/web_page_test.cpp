// Channel and event pushes into a real web view, through the real IPC bridge and asset scheme.
#include "base/utf8.h"
#include "support/gui/live_page.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

// Sends and then waits whenever the page is behind, as every backend stream does.
void send_with_back_pressure(ipc::Channel& channel, Json message)
{
    channel.send(std::move(message));
    std::promise<void> ready;
    channel.when_ready([&] { ready.set_value(); });
    ready.get_future().wait();
}

class WebPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vantrel::testing::LivePage::display_available())
            GTEST_SKIP() << "needs a display";
        live.emplace(home.app_data(), dispatcher);
    }

    // A pulled channel's page asks for each batch instead of having it pushed.
    std::shared_ptr<ipc::Channel> page_channel(std::string const& handler, bool pulled = false)
    {
        auto ref = live->run("return window.__VANTREL_IPC__.channel(" + handler + (pulled ? ", { pulled: true }" : "") + ").__channel__");
        EXPECT_TRUE(ref.is_number()) << ref;
        return live->page().channel(ref.get<std::uint64_t>());
    }

    vantrel::testing::TempHome home;
    StateRegistry states;
    ipc::Dispatcher dispatcher { states };
    std::optional<vantrel::testing::LivePage> live;
};

TEST_F(WebPageTest, HundredThousandChannelMessagesArriveCompleteAndInOrder)
{
    for (bool const pulled : { false, true }) {
        SCOPED_TRACE(pulled ? "pulled" : "pushed");
        live->run("window.__got = []; return true");
        auto channel = page_channel("(m) => { window.__got.push(m); }", pulled);
        constexpr int kMessages = 100000;
        std::atomic<bool> sent { false };
        std::thread sender([&] {
            for (int i = 0; i < kMessages; ++i)
                send_with_back_pressure(*channel, Json(std::to_string(i)));
            sent = true;
        });
        ASSERT_TRUE(live->spin_until([&] { return sent.load(); }));
        sender.join();
        ASSERT_TRUE(live->spin_until([&] { return live->run("return window.__got.length") == kMessages; }));
        EXPECT_EQ(live->run("return window.__got.every((m, i) => m === String(i))"), true);
    }
}

TEST_F(WebPageTest, MessagesKeepTheirShapeAndEveryCharacter)
{
    for (bool const pulled : { false, true }) {
        SCOPED_TRACE(pulled ? "pulled" : "pushed");
        live->run("window.__got = []; return true");
        auto channel = page_channel("(m) => { window.__got.push(m); }", pulled);
        channel->send(Json { { "a", 1 } });
        channel->send(Json("text"));
        channel->send(Json::array({ 1, "x" }));
        channel->send(Json(std::string("nul\0inside", 10)));
        ASSERT_TRUE(live->spin_until([&] { return live->run("return window.__got.length") == 4; }));
        EXPECT_EQ(live->run("return window.__got"), Json::parse(R"([{"a":1},"text",[1,"x"],"nul\u0000inside"])"));
    }
}

TEST_F(WebPageTest, BacklogIsBoundedWhileThePageIsSlow)
{
    // The page takes each message only after a delay: the sender must be held back, at the
    // page's bound or at the lower one its channel asked for (a terminal's).
    struct Case {
        char const* name;
        std::optional<std::size_t> limit;
        std::size_t chunk;
        std::size_t bound;
        bool pulled;
    } const cases[] = {
        { "the page's bound", std::nullopt, 256 * 1024, gui::WebPage::kReadyBacklog, false },
        { "a channel's own bound", 64 * 1024, 16 * 1024, 64 * 1024, false },
        { "a bound above the page's is the page's", 64 * gui::WebPage::kReadyBacklog, 256 * 1024, gui::WebPage::kReadyBacklog, false },
        // Pulled: the bound (and one chunk) holds what waits while the page handles the last
        // batch, which was as large.
        { "a pulled channel's bound", 64 * 1024, 16 * 1024, 2 * 64 * 1024 + 16 * 1024, true },
        { "a pulled channel at the page's bound", std::nullopt, 256 * 1024, 2 * gui::WebPage::kReadyBacklog + 256 * 1024, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        live->run("window.__count = 0; return true");
        auto channel = page_channel("() => new Promise((r) => setTimeout(() => { window.__count++; r(); }, 20))", c.pulled);
        if (c.limit)
            channel->limit_backlog(*c.limit);
        std::string const chunk(c.chunk, 'x');
        std::atomic<int> sent { 0 };
        std::atomic<bool> stop { false };
        std::size_t widest { 0 };
        std::thread sender([&] {
            while (!stop) {
                send_with_back_pressure(*channel, Json(chunk));
                ++sent;
            }
        });
        // Sampled on the main thread, between the page's takes.
        auto const until = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < until) {
            live->spin_for(50ms);
            // Sent first, taken after: the difference never counts a message taken meanwhile.
            int const sent_so_far = sent;
            auto const taken = live->run("return window.__count").get<int>();
            if (sent_so_far > taken)
                widest = std::max<std::size_t>(widest, static_cast<std::size_t>(sent_so_far - taken) * chunk.size());
        }
        stop = true;
        live->spin_for(1s);
        sender.join();
        auto const taken = live->run("return window.__count").get<int>();
        // What was sent but not yet taken never exceeds the bound and one chunk.
        EXPECT_LE(widest, c.bound + chunk.size());
        EXPECT_GT(taken, 0);
    }
}

TEST_F(WebPageTest, EventsReachListenersOnceAndOnlyWhenListened)
{
    live->page().emit("test:event", Json("before anyone listened"));
    live->run("window.__events = []; return window.__VANTREL_IPC__.listen('test:event', (p) => window.__events.push(p)).then(() => true)");
    live->page().emit("test:event", Json { { "sessionId", "s1" } });
    live->page().emit("test:unheard", Json("dropped"));
    ASSERT_TRUE(live->spin_until([&] { return live->run("return window.__events.length") == 1; }));
    live->spin_for(500ms);
    EXPECT_EQ(live->run("return window.__events"), Json::parse(R"([{"sessionId":"s1"}])"));
}

TEST_F(WebPageTest, ReloadClosesTheOldPagesChannels)
{
    for (bool const pulled : { false, true }) {
        SCOPED_TRACE(pulled ? "pulled" : "pushed");
        auto channel = page_channel("() => {}", pulled);
        EXPECT_FALSE(channel->is_closed());
        ASSERT_TRUE(live->reload());
        EXPECT_TRUE(channel->is_closed());
        bool ready = false;
        channel->when_ready([&] { ready = true; });
        EXPECT_TRUE(ready);
    }
}

TEST_F(WebPageTest, APulledChannelAnswersEachTakeWithWhatWaitedAndEndsWithItsSender)
{
    // The page's side of the pull, asked by hand: what waited comes in one batch, a newer
    // request ends one still waiting (a document being replaced left it), and the end comes
    // once the sender is gone.
    live->run("window.__ipc = window.__VANTREL_IPC__; window.__id = __ipc.channel(() => {}).__channel__;"
              "window.__take = () => __ipc.invoke('plugin:channel|take', { id: __id });"
              "window.__first = __take(); return true");
    auto channel = live->page().channel(live->run("return __id").get<std::uint64_t>());
    channel->send(Json("a"));
    EXPECT_EQ(live->run("return await __first"), Json::parse(R"({"texts":["a"],"json":false})"));
    live->run("window.__second = __take(); return true");
    channel->send(Json("b"));
    channel->send(Json("c"));
    channel->send(Json { { "n", 1 } });
    EXPECT_EQ(live->run("return await __second"), Json::parse(R"({"texts":["b","c"],"json":false})"));
    live->run("window.__third = __take(); return true");
    EXPECT_EQ(live->run("return await __third"), Json::parse(R"({"texts":["{\"n\":1}"],"json":true})"));
    live->run("window.__stale = __take(); window.__fourth = __take(); return true");
    EXPECT_EQ(live->run("return await __stale"), Json());
    channel->send(Json("d"));
    EXPECT_EQ(live->run("return await __fourth"), Json::parse(R"({"texts":["d"],"json":false})"));
    live->run("window.__fifth = __take(); return true");
    channel.reset();
    EXPECT_EQ(live->run("return await __fifth"), Json());
}

TEST_F(WebPageTest, AWaitingPullIsAnsweredWhileTheMainLoopPaintsWithoutPause)
{
    // A main loop kept busy at the toolkit's redraw priority never goes idle, as on a loaded
    // machine painting frame after frame: the echo of a key must not wait for it to calm down.
    std::atomic<bool> answered { false };
    dispatcher.add_sync("answered", [&answered](ipc::CommandCall&) -> Result<Json> {
        answered = true;
        return Json();
    });
    live->run("window.__ipc = window.__VANTREL_IPC__; window.__id = __ipc.channel(() => {}).__channel__;"
              "__ipc.invoke('plugin:channel|take', { id: __id }).then(() => __ipc.invoke('answered', {})); return true");
    auto channel = live->page().channel(live->run("return __id").get<std::uint64_t>());
    struct Busy {
        std::atomic<bool>& answered;
        int turns_left;
        bool done { false };
    } busy { answered, 5'000'000 };
    g_idle_add_full(GDK_PRIORITY_REDRAW, [](gpointer data) -> gboolean {
        auto& busy = *static_cast<Busy*>(data);
        if (!busy.answered && --busy.turns_left > 0)
            return G_SOURCE_CONTINUE;
        busy.done = true;
        return G_SOURCE_REMOVE;
    }, &busy, nullptr);
    channel->send(Json("x"));
    ASSERT_TRUE(live->spin_until([&] { return busy.done; }, 300s));
    EXPECT_TRUE(answered) << "the take was answered only once the loop had nothing else to do";
}

}

namespace {

// A text long enough (200 KiB) to take the way long strings take between page and backend.
std::string long_text(std::string_view piece)
{
    std::string text;
    while (text.size() < 200 * 1024)
        text += piece;
    return text;
}

}

TEST_F(WebPageTest, InvokeRepliesKeepTheirShapeAndEveryCharacter)
{
    // Long strings (a file's text) take another way into the page than the rest: both must
    // give the page what the JSON text of the reply would.
    std::string const ascii = long_text(std::string("line \"quoted\" \\ tab\t nul\0 end\n", 30));
    std::string const wide = long_text("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 ");
    std::string const broken = long_text("ok \xFF\xFE \xC3");
    struct Case {
        char const* name;
        Json reply;
        Json expected;
    } const cases[] = {
        { "short values", Json { { "a", 1 }, { "b", Json::array({ true, nullptr, "x\xFF" }) }, { "c", 2.5 } },
            Json { { "a", 1 }, { "b", Json::array({ true, nullptr, "x\xEF\xBF\xBD" }) }, { "c", 2.5 } } },
        { "long text", Json { { "content", ascii } }, Json { { "content", ascii } } },
        { "long text beyond ASCII", Json { { "content", wide } }, Json { { "content", wide } } },
        { "long text with invalid bytes", Json { { "content", broken }, { "lossy", true } },
            Json { { "content", to_utf8_lossy(broken) }, { "lossy", true } } },
        { "long text among other values", Json { { "k\xFF", Json::array({ 7, ascii, Json { { "n", nullptr } } }) }, { "size", 12 } },
            Json { { "k\xEF\xBF\xBD", Json::array({ 7, ascii, Json { { "n", nullptr } } }) }, { "size", 12 } } },
        { "a bare long string", Json(wide), Json(wide) },
        { "many middling texts (a batch of output)", Json { { "texts", Json::array({ ascii.substr(0, 32768), wide.substr(0, 32768), "x\xFF", broken.substr(0, 32768) }) }, { "json", false } },
            Json { { "texts", Json::array({ ascii.substr(0, 32768), to_utf8_lossy(wide.substr(0, 32768)), "x\xEF\xBF\xBD", to_utf8_lossy(broken.substr(0, 32768)) }) }, { "json", false } } },
    };
    for (auto const& c : cases) {
        dispatcher.add_sync("reply_case", [&c](ipc::CommandCall&) -> Result<Json> { return c.reply; });
        auto got = live->run("return await window.__VANTREL_IPC__.invoke('reply_case', {})");
        EXPECT_TRUE(got == c.expected) << c.name << ": " << got.dump().substr(0, 200);
    }
}

TEST_F(WebPageTest, InvokeArgumentsKeepTheirShapeAndEveryCharacter)
{
    // Long strings (a file's base64) travel beside the JSON of the arguments: the command must
    // get what the JSON text alone would have given it.
    std::optional<Json> received;
    dispatcher.add_sync("args_case", { ipc::param<Json>("value") }, [&](ipc::CommandCall& call) -> Result<Json> {
        received = call.args.get<Json>("value");
        return Json(true);
    });
    std::string const ascii = long_text(std::string("line \"quoted\" \\ tab\t nul\0 end\n", 30));
    std::string const wide = long_text("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 ");
    struct Case {
        char const* name;
        char const* value;
        Json expected;
    } const cases[] = {
        { "long text", "ascii", Json(ascii) },
        { "long text beyond ASCII", "wide", Json(wide) },
        { "long texts among other values", "{ a: [1, ascii, { b: wide }], short: 'x', n: null }",
            Json { { "a", Json::array({ 1, ascii, Json { { "b", wide } } }) }, { "short", "x" }, { "n", nullptr } } },
    };
    for (auto const& c : cases) {
        received.reset();
        auto got = live->run(std::string("const long = (piece) => piece.repeat(Math.ceil(200 * 1024 / new TextEncoder().encode(piece).length));"
                                         "const ascii = long('line \"quoted\" \\\\ tab\\t nul\\0 end\\n');"
                                         "const wide = long('caf\\u00e9 \\u20ac \\ud83d\\ude00 ');"
                                         "return await window.__VANTREL_IPC__.invoke('args_case', { value: ")
            + c.value + " })");
        EXPECT_EQ(got, Json(true)) << c.name;
        ASSERT_TRUE(received) << c.name;
        EXPECT_TRUE(*received == c.expected) << c.name << ": " << received->dump().substr(0, 200);
    }
}
