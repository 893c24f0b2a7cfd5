// Page fetches for the assistant against a real HTTP server on loopback: the address check at
// the socket, text of pages, redirections and the limits.

#include "net/page_fetch.h"
#include "net/test_http_server.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vantrel::testing {
using net::LoopbackAccess;
namespace {

// Shadows nothing of the page's `fetch` command: it calls `fetch_page` directly. Loopback is
// allowed by default because the test server lives there; the tests of the address check pass
// `Refused` themselves.
Result<net::PageFetchOutcome> fetch(std::string const& url, LoopbackAccess loopback = LoopbackAccess::Allowed, net::PageFetchLimits limits = {})
{
    return net::fetch_page(url, net::PageFetchOptions { loopback, limits, nullptr });
}

// Unwraps a fetch that should have given a page. It returns a value, so the ASSERT macros, which
// return nothing, can't be used; it records a failure and hands back an empty page, and the
// calling test goes on.
net::PageText page_of(Result<net::PageFetchOutcome> const& outcome)
{
    if (!outcome.ok()) {
        ADD_FAILURE() << outcome.error();
        return {};
    }
    auto const* page = std::get_if<net::PageText>(&outcome.value());
    if (!page) {
        ADD_FAILURE() << "a redirect record, not a page";
        return {};
    }
    return *page;
}

// The announced length is the exact byte count of the body, so the client knows where it ends
// without waiting for the close.
void answer(ServerConnection& connection, std::string_view status, std::string_view type, std::string_view body)
{
    connection.write(response_head(status, { { "Content-Type", std::string(type) }, { "Content-Length", std::to_string(body.size()) } }) + std::string(body));
}

TEST(PageFetch, RefusesEveryAddressThatIsNotPublicWhenTheSocketOpens)
{
    std::atomic<int> connections { 0 };
    TestHttpServer server([&](ServerConnection& connection) {
        ++connections;
        connection.read_request();
        answer(connection, "200 OK", "text/plain", "reached");
    });
    auto const port = std::to_string(server.port());
    struct Case {
        std::string url;
        LoopbackAccess loopback;
        std::string refusal;
    };
    Case const cases[] = {
        { "http://127.0.0.1:" + port + "/", LoopbackAccess::Refused, "127.0.0.1: not a public address (loopback)" },
        { "http://localhost:" + port + "/", LoopbackAccess::Refused, ": not a public address (loopback)" },
        { "http://2130706433:" + port + "/", LoopbackAccess::Refused, "127.0.0.1: not a public address (loopback)" },
        { "http://[::1]:" + port + "/", LoopbackAccess::Refused, "::1: not a public address (loopback)" },
        { "http://[::ffff:127.0.0.1]:" + port + "/", LoopbackAccess::Allowed, "::ffff:127.0.0.1: not a public address (IPv4-mapped)" },
        { "http://0.0.0.0:" + port + "/", LoopbackAccess::Allowed, "0.0.0.0: not a public address (unspecified)" },
        { "http://169.254.169.254/latest/meta-data/", LoopbackAccess::Allowed, "169.254.169.254: not a public address (link-local)" },
        { "http://10.0.0.1/", LoopbackAccess::Allowed, "10.0.0.1: not a public address (private)" },
        { "http://172.16.0.1/", LoopbackAccess::Refused, "172.16.0.1: not a public address (private)" },
        { "http://192.168.0.1/", LoopbackAccess::Refused, "192.168.0.1: not a public address (private)" },
        { "http://100.64.0.1/", LoopbackAccess::Refused, "100.64.0.1: not a public address (shared (carrier-grade NAT))" },
        { "http://[fd00::1]/", LoopbackAccess::Refused, "fd00::1: not a public address (unique-local)" },
        { "http://[fe80::1]/", LoopbackAccess::Refused, "fe80::1: not a public address (link-local)" },
        { "http://224.0.0.1/", LoopbackAccess::Refused, "224.0.0.1: not a public address (multicast)" },
    };
    for (auto const& test : cases) {
        auto outcome = fetch(test.url, test.loopback);
        ASSERT_FALSE(outcome.ok()) << test.url;
        EXPECT_TRUE(outcome.error().starts_with("refused to connect to ")) << outcome.error();
        EXPECT_TRUE(outcome.error().ends_with(test.refusal)) << test.url << ": " << outcome.error();
    }
    // An error alone would not prove that nothing was contacted; the untouched counter shows that
    // no refused address reached the server.
    EXPECT_EQ(connections, 0);
}

// The declared content type decides: HTML is turned into text, plain text and JSON come back
// unchanged even when they look like markup, and an image is refused with its type in the message.
TEST(PageFetch, AnswersTheReadableTextOfPagesAndTextAsItIs)
{
    TestHttpServer server([](ServerConnection& connection) {
        auto request = connection.read_request();
        if (request->target == "/page")
            answer(connection, "200 OK", "text/html; charset=utf-8", "<html><head><title>Hello</title><script>x()</script></head><body><p>A &amp; B</p></body></html>");
        else if (request->target == "/plain")
            answer(connection, "200 OK", "text/plain", "<p>not markup</p>");
        else if (request->target == "/json")
            answer(connection, "200 OK", "application/json", R"({"a":1})");
        else
            answer(connection, "200 OK", "image/png", "\x89PNG");
    });
    EXPECT_EQ(page_of(fetch(server.url("/page"))).text, "Hello\nA & B");
    EXPECT_EQ(page_of(fetch(server.url("/plain"))).text, "<p>not markup</p>");
    EXPECT_EQ(page_of(fetch(server.url("/json"))).text, R"({"a":1})");
    auto image = fetch(server.url("/image"));
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.error(), "not a text document: image/png");
}

TEST(PageFetch, FailuresSayWhatWentWrong)
{
    TestHttpServer server([](ServerConnection& connection) {
        auto request = connection.read_request();
        if (request->target == "/missing")
            answer(connection, "404 Not Found", "text/html", "<p>gone</p>");
        else
            connection.wait_closed(std::chrono::seconds(10));
    });
    // An error status is a failure even though the body is readable HTML; its text is not handed
    // on.
    auto missing = fetch(server.url("/missing"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "the server answered with status 404");

    net::PageFetchLimits quick;
    // The handler stays silent for up to 10 seconds, so the 300 ms total is what ends this fetch.
    quick.total = std::chrono::milliseconds(300);
    auto stalled = fetch(server.url("/stalled"), LoopbackAccess::Allowed, quick);
    ASSERT_FALSE(stalled.ok());
    EXPECT_NE(stalled.error().find("timed out"), std::string::npos) << stalled.error();
}

// "/hop/N" moves to "/hop/N-1" on the same host; "/hop/0" is the page.
TEST(PageFetch, FollowsUpToFiveRedirectionsOnTheSameHost)
{
    std::atomic<int> requests { 0 };
    TestHttpServer server([&](ServerConnection& connection) {
        auto request = connection.read_request();
        ++requests;
        // Skips the five characters of "/hop/", so "/hop/5" gives 5. Odd counts answer 301 and
        // even ones 307, which exercises both kinds in one chain.
        auto const hops = std::stoi(request->target.substr(5));
        if (hops == 0)
            answer(connection, "200 OK", "text/plain", "arrived");
        else
            connection.write(response_head(hops % 2 ? "301 Moved Permanently" : "307 Temporary Redirect",
                { { "Location", "/hop/" + std::to_string(hops - 1) }, { "Content-Length", "0" } }));
    });
    EXPECT_EQ(page_of(fetch(server.url("/hop/5"))).text, "arrived");
    // Five redirections and the page itself make six requests. The count is checked before the
    // next fetch adds its own.
    EXPECT_EQ(requests, 6);
    // One hop more than allowed: the sixth redirection is an error, not a page or a redirect
    // record.
    auto too_many = fetch(server.url("/hop/6"));
    ASSERT_FALSE(too_many.ok());
    EXPECT_EQ(too_many.error(), "more than 5 redirections");
}

TEST(PageFetch, ARedirectionToAnotherHostIsHandedBackUnfollowed)
{
    std::atomic<int> requests { 0 };
    // The handler holds a reference to this string, because the address contains the port, which
    // is known only once the server exists. It must be set before the first fetch.
    std::string elsewhere;
    TestHttpServer server([&](ServerConnection& connection) {
        connection.read_request();
        ++requests;
        connection.write(response_head("308 Permanent Redirect", { { "Location", elsewhere }, { "Content-Length", "0" } }));
    });
    // The same server under another name: only a different host counts.
    elsewhere = "http://localhost:" + std::to_string(server.port()) + "/moved?x=1";
    // A move to another host is a successful outcome of its own kind. It carries the status and
    // both addresses, so the caller can decide whether to fetch the new one.
    auto outcome = fetch(server.url("/start"));
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    auto const* moved = std::get_if<net::CrossHostRedirect>(&outcome.value());
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status_code, 308);
    EXPECT_EQ(moved->original_url, server.url("/start"));
    EXPECT_EQ(moved->redirect_url, elsewhere);
    // A second request would mean that the redirection was followed after all, as its target is
    // this same server.
    EXPECT_EQ(requests, 1);
}

// Two separate limits apply, one to the length of the text and one to the size of the body read.
// Either of them sets `truncated`; a text of exactly 100,000 units is still whole.
TEST(PageFetch, LongPagesAreCutToTheLimits)
{
    std::string const emoji = "\xF0\x9F\x98\x80";
    std::string const at_limit(100000, 'a');
    // 99,999 letters and an emoji of two units make 100,001. The emoji has to go as a whole, since
    // half of it would not be valid text.
    std::string const past_limit = std::string(99999, 'a') + emoji;
    // Hidden markup past the body limit, and text behind it that must never be read.
    std::string const huge = "<p>start</p><!--" + std::string(6 * 1024 * 1024, 'x') + "--><p>end</p>";
    TestHttpServer server([&](ServerConnection& connection) {
        auto request = connection.read_request();
        if (request->target == "/at-limit")
            answer(connection, "200 OK", "text/plain", at_limit);
        else if (request->target == "/past-limit")
            answer(connection, "200 OK", "text/plain", past_limit);
        else
            answer(connection, "200 OK", "text/html", huge);
    });
    auto whole = page_of(fetch(server.url("/at-limit")));
    EXPECT_EQ(whole.text, at_limit);
    EXPECT_FALSE(whole.truncated);
    // The emoji is two units of the page's text length: it would pass the limit by one.
    auto cut = page_of(fetch(server.url("/past-limit")));
    EXPECT_EQ(cut.text, std::string(99999, 'a'));
    EXPECT_TRUE(cut.truncated);
    auto large = page_of(fetch(server.url("/huge")));
    // Reading stops inside the 6 MiB comment, whose end is then missing, so the converter hides
    // everything after "start". The page counts as truncated although its text is only five
    // characters long.
    EXPECT_EQ(large.text, "start");
    EXPECT_TRUE(large.truncated);
}

}
}
