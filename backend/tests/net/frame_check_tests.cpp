// `browser_can_frame` against a loopback server: which answers forbid framing, that only the
// last response of a redirect counts, and that no answer at all never holds the panel.

#include "base/runtime.h"
#include "commands/browser_commands.h"
#include "net/frame_check.h"
#include "net/test_http_server.h"
#include "support/call_command.h"

#include <asio/co_spawn.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <map>

namespace vantrel::testing {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Runs the `can_frame` coroutine on the shared runtime and blocks the test thread until it has a
// verdict. Another thread has to be driving the runtime, since this one only waits. An exception
// that leaves the coroutine is rethrown by `get()` and fails the calling test.
bool judge(std::string url, std::chrono::milliseconds limit = net::kFrameCheckLimit)
{
    auto answer = asio::co_spawn(runtime(), net::can_frame(std::move(url), limit), asio::use_future);
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return answer.get();
}

// Serves each path with its status line and headers; "/never" reads the request and never answers.
class FramingServer {
public:
    FramingServer()
        : m_server([this](ServerConnection& connection) { serve(connection); })
    {
    }

    std::string url(std::string const& path) const { return m_server.url(path); }

    struct Page {
        std::string status;
        Headers headers;
    };
    // Filled by a test before its first request goes out; from then on `serve` reads it under the
    // mutex.
    std::map<std::string, Page> pages;
    // Taken from the latest request that was answered with a page. It is empty when that request
    // had no such header, and a "/never" request leaves it untouched.
    std::optional<std::string> user_agent;
    std::mutex mutex;

private:
    // Answers one request per connection and then holds the connection open for up to 60 seconds,
    // so a check that waits for the server to close gets no help from it.
    void serve(ServerConnection& connection)
    {
        auto request = connection.read_request();
        if (!request)
            return;
        if (request->target == "/never") {
            connection.wait_closed(std::chrono::seconds(60));
            return;
        }
        // A path that is not in the table is answered with 404 and no framing headers.
        Page page { "404 Not Found", {} };
        {
            // The lock covers just the shared fields. The slow write and the wait for the close
            // run on the copy in `page`, without the mutex, so a test or another connection can
            // take it meanwhile.
            std::lock_guard lock(mutex);
            user_agent = request->header("user-agent");
            if (auto it = pages.find(request->target); it != pages.end())
                page = it->second;
        }
        // A long body that the check must not wait for.
        page.headers.emplace_back("Content-Length", "10000000");
        // Only 65,536 of the 10,000,000 announced bytes are sent, so the body never completes and
        // the verdict has to come from the headers alone. Redirect answers carry the same
        // unfinished body.
        connection.write(response_head(page.status, page.headers) + std::string(64 * 1024, 'x'));
        connection.wait_closed(std::chrono::seconds(60));
    }

    // Declared last, so it is built after the table, the user agent and the mutex, and destroyed
    // before them. Its handler uses all three.
    TestHttpServer m_server;
};

// The expectations fix the less obvious rules: an X-Frame-Options header forbids framing even with
// the value ALLOWALL, directive names match in any case and may be followed by a tab, a policy
// holding a non-ASCII byte is not counted, and a 404 without framing headers is allowed. For
// "/denying-redirect" the DENY sits on the 302, so only the answer of "/plain" decides.
TEST(CanFrame, JudgesTheHeadersOfTheLastResponse)
{
    FramingServer server;
    server.pages = {
        { "/plain", { "200 OK", {} } },
        { "/deny", { "200 OK", { { "X-Frame-Options", "DENY" } } } },
        { "/allowall", { "200 OK", { { "x-frame-options", "ALLOWALL" } } } },
        { "/ancestors", { "200 OK", { { "Content-Security-Policy", "default-src 'self'; Frame-ANCESTORS 'none'" } } } },
        { "/default-src", { "200 OK", { { "Content-Security-Policy", "default-src 'self'" } } } },
        { "/non-ascii", { "200 OK", { { "Content-Security-Policy", "frame-ancestors 'none'; report-uri /caf\xc3\xa9" } } } },
        { "/tab", { "200 OK", { { "Content-Security-Policy", "frame-ancestors\t'none'" } } } },
        { "/missing", { "404 Not Found", {} } },
        { "/to-deny", { "302 Found", { { "Location", "/deny" } } } },
        { "/denying-redirect", { "302 Found", { { "Location", "/plain" }, { "X-Frame-Options", "DENY" } } } },
    };
    struct Case {
        char const* path;
        bool allowed;
    };
    Case const cases[] = {
        { "/plain", true },
        { "/deny", false },
        { "/allowall", false },
        { "/ancestors", false },
        { "/default-src", true },
        { "/non-ascii", true },
        { "/tab", false },
        { "/missing", true },
        { "/to-deny", false },
        { "/denying-redirect", true },
    };
    for (auto const& test : cases)
        EXPECT_EQ(judge(server.url(test.path)), test.allowed) << test.path;
    // Handlers may still be running for the connections made above, so the field they write is
    // read under their mutex.
    std::lock_guard lock(server.mutex);
    EXPECT_EQ(server.user_agent, "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15");
}

TEST(CanFrame, AnswersFalseForWhatIsNoWebAddress)
{
    for (auto const* url : { "ftp://127.0.0.1/", "example.test", "javascript:alert(1)", "file:///etc/passwd", "http://" })
        EXPECT_FALSE(judge(url)) << url;
}

TEST(CanFrame, AnswersTrueWhenNoResponseArrives)
{
    asio::io_context io;
    // Port 0 lets the system pick a free port. Closing the acceptor leaves a port number that
    // nobody listens on, so the connection is refused.
    asio::ip::tcp::acceptor closed(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    auto const port = closed.local_endpoint().port();
    closed.close();
    EXPECT_TRUE(judge("http://127.0.0.1:" + std::to_string(port) + "/"));

    FramingServer server;
    auto const started = std::chrono::steady_clock::now();
    // The server would hold this connection for 60 seconds, so an answer within 20 can only come
    // from the 300 ms limit passed here.
    EXPECT_TRUE(judge(server.url("/never"), std::chrono::milliseconds(300)));
    // The limit ends the exchange, not the server.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

// No main window is registered, so a complete `browser_create` fails at the window, while one
// without `width` fails earlier, at decoding. The two different errors show that the arguments are
// checked first.
TEST(BrowserCommands, DecodeTheirKeysAndNeedAWindow)
{
    StateRegistry states;
    ipc::Dispatcher dispatcher(states);
    commands::register_browser_commands(dispatcher);
    auto const place = Json { { "label", "browser:p1" }, { "url", "https://example.test/" }, { "x", 0 }, { "y", 0 }, { "width", 10 }, { "height", 10 } };
    auto created = call_command(dispatcher, "browser_create", place);
    EXPECT_FALSE(created.resolved);
    EXPECT_EQ(created.error, "no main window");

    auto without_width = place;
    without_width.erase("width");
    auto refused = call_command(dispatcher, "browser_create", without_width);
    EXPECT_EQ(refused.error, "invalid args `width` for command `browser_create`: command browser_create missing required key width");

    // Commands for a label that was never created resolve with null instead of failing, so a page
    // may send them after its browser is gone.
    for (auto const* command : { "browser_back", "browser_forward", "browser_reload", "browser_stop", "browser_close" }) {
        auto outcome = call_command(dispatcher, command, Json { { "label", "browser:none" } });
        EXPECT_TRUE(outcome.resolved) << command;
        EXPECT_TRUE(outcome.value.is_null()) << command;
    }
    auto framed = call_command(dispatcher, "browser_can_frame", Json { { "url", "ftp://example.test/" } });
    EXPECT_TRUE(framed.resolved);
    EXPECT_EQ(framed.value, Json(false));
}

}
}
