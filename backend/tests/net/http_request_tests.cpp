// What `fetch` accepts and what reaches the server: the address scope, the checked request
// parts, bodies and headers, redirects and transport failures.

#include "base/base64.h"
#include "net/plugin_calls.h"
#include "net/test_http_server.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <vector>

namespace vantrel::testing {
namespace {

TEST(HttpScope, RefusesEveryAddressThatIsNotHttpOrHttps)
{
    for (auto const* url : { "file:///etc/passwd", "ftp://", "ftp://example.com/file", "javascript:alert(1)", "httpx://example.com/", "//example.com/", "" }) {
        auto result = call("fetch", Json { { "clientConfig", get_config(url) } });
        ASSERT_FALSE(result.ok()) << url;
        EXPECT_EQ(result.error(), std::string("url not allowed on the configured scope: ") + url);
    }
}

TEST(HttpScope, AllowsHttpInAnyCase)
{
    TestHttpServer server([](ServerConnection& connection) {
        connection.read_request();
        connection.write(response_head("200 OK", { { "Content-Length", "2" } }) + "ok");
    });
    auto url = server.url("/case");
    url.replace(0, 4, "HTTP");
    auto const rid = fetch(get_config(url));
    ASSERT_TRUE(send(rid).ok());
    EXPECT_EQ(read_to_end(rid).data, "ok");
}

// Each case spoils one part of an otherwise valid configuration and expects `fetch` to refuse it.
// Line breaks in a header value or method matter most: written to the connection as they are, they
// would start a header of their own.
TEST(HttpRequestChecks, RefuseWhatWouldNotTravelAsSent)
{
    struct Case {
        Json change;
        std::string error;
    };
    auto const cases = std::vector<Case> {
        { { { "headers", Json::parse(R"([["X-Test", "a\r\nX-Injected: 1"]])") } }, "invalid value of header X-Test" },
        { { { "headers", Json::parse(R"([["Bad Name", "a"]])") } }, "invalid header name: Bad Name" },
        { { { "method", "GET / HTTP/1.1\r\nX:" } }, "invalid HTTP method: GET / HTTP/1.1\r\nX:" },
        { { { "data", "not base64!" } }, "the request body is not valid base64" },
        { { { "headers", Json::parse(R"([["X-Alone"]])") } },
            "invalid args `clientConfig` for command `fetch`: invalid length 1, expected struct HttpHeader with 2 elements" },
        { { { "url", nullptr } }, "invalid args `clientConfig` for command `fetch`: invalid type: null, expected a string" },
    };
    for (auto const& test : cases) {
        auto config = get_config("http://127.0.0.1:1/");
        // `update` overwrites the keys named in the change and keeps the others, so the spoiled
        // part is the only possible cause of the error.
        config.update(test.change);
        auto result = call("fetch", Json { { "clientConfig", config } });
        ASSERT_FALSE(result.ok()) << test.error;
        EXPECT_EQ(result.error(), test.error);
    }
    auto no_host = call("fetch", Json { { "clientConfig", get_config("http://") } });
    ASSERT_FALSE(no_host.ok());
    EXPECT_TRUE(no_host.error().starts_with("invalid url http://: ")) << no_host.error();
}

TEST(HttpRequestChecks, UnknownIdsAndCommandsAreRefused)
{
    EXPECT_EQ(send(999999).error(), "unknown resource id 999999");
    EXPECT_EQ(read_body(999999).error(), "unknown resource id 999999");
    EXPECT_EQ(call("fetch_send", Json::object()).error(), "invalid args `rid` for command `fetch_send`: command fetch_send missing required key rid");
    EXPECT_EQ(call("fetch_everything", Json::object()).error(), "Command plugin:http|fetch_everything not found");

    // An id exists as soon as `fetch` returns, but its body can't be read before `fetch_send`.
    // This request is never sent, so cancelling is what gives the id back.
    auto const rid = fetch(get_config("http://127.0.0.1:1/"));
    EXPECT_EQ(read_body(rid).error(), "request " + std::to_string(rid) + " was not sent");
    EXPECT_TRUE(call("fetch_cancel", Json { { "rid", rid } }).ok());
}

// `name` becomes part of the test's name, so it may hold only letters, digits and underscores. A
// `body` of nullopt leaves the "data" key out of the configuration altogether.
struct UploadCase {
    char const* name;
    char const* method;
    std::optional<std::string> body;
};

class HttpUpload : public ::testing::TestWithParam<UploadCase> { };

TEST_P(HttpUpload, BodyAndHeadersArriveIntact)
{
    auto const& param = GetParam();
    // Carries the request from the server's handler to the test. A promise takes one value, so
    // each case must cause exactly one request.
    std::promise<ReceivedRequest> received;
    TestHttpServer server([&](ServerConnection& connection) {
        auto request = connection.read_request();
        received.set_value(request.value_or(ReceivedRequest {}));
        connection.write(response_head("200 OK", { { "Content-Length", "4" } }) + "done");
    });

    auto config = get_config(server.url("/upload?kind=bytes"));
    config["method"] = param.method;
    config["headers"] = Json::parse(R"([["Content-Type", "application/octet-stream"], ["X-Api-Key", "secret"], ["X-Empty", ""]])");
    if (param.body)
        config["data"] = base64_encode(*param.body);
    auto const rid = fetch(config);
    auto head = send(rid);
    ASSERT_TRUE(head.ok()) << head.error();
    EXPECT_EQ(read_to_end(rid).data, "done");

    // The response has been read to its end by now and the handler stores the request before it
    // answers, so this does not wait.
    auto request = received.get_future().get();
    EXPECT_EQ(request.method, param.method);
    EXPECT_EQ(request.target, "/upload?kind=bytes");
    EXPECT_EQ(request.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(request.header("X-Api-Key"), "secret");
    // A header with an empty value has to arrive as present and empty; a dropped one would compare
    // as nullopt and fail.
    EXPECT_EQ(request.header("X-Empty"), "");
    // The client must not ask for permission before a large body: this server never sends an
    // interim "100 Continue", so such a client would be left waiting for one.
    EXPECT_EQ(request.header("Expect"), std::nullopt);
    // A request without "data" still announces a length, namely "0".
    EXPECT_EQ(request.header("Content-Length"), std::to_string(param.body.value_or("").size()));
    EXPECT_EQ(request.body, param.body.value_or(""));
}

// Counts through 0 to 255 over and over, so the body holds zero bytes, line breaks and bytes that
// are not valid UTF-8. Code that treats it as text or as a C string would change or shorten it.
std::string every_byte_value(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 256);
    return bytes;
}

// The large case is 1,572,864 bytes, and the bodies of both binary cases reach the page's side
// only as base64.
INSTANTIATE_TEST_SUITE_P(Methods, HttpUpload,
    ::testing::Values(UploadCase { "PostBinary", "POST", every_byte_value(3000) },
        UploadCase { "PostLargerThanAMegabyte", "POST", every_byte_value(1536 * 1024) },
        UploadCase { "PostEmpty", "POST", std::nullopt },
        UploadCase { "Put", "PUT", std::string(R"({"name":"value"})") },
        UploadCase { "Patch", "PATCH", std::string("a=1") }),
    [](auto const& info) { return std::string(info.param.name); });

// Without a limit the 302 is followed, and the reported address is that of the final page. With
// `maxRedirections` 0 the 302 itself is the answer, with its own address, status and body, and not
// an error.
TEST(HttpRedirects, FollowedUnlessTurnedOff)
{
    TestHttpServer server([](ServerConnection& connection) {
        auto request = connection.read_request();
        if (request && request->target == "/start")
            connection.write(response_head("302 Found", { { "Location", "/end" }, { "Content-Length", "5" } }) + "moved");
        else
            connection.write(response_head("200 OK", { { "Content-Length", "5" } }) + "final");
    });

    struct Case {
        std::optional<int> max_redirections;
        int status;
        std::string url;
        std::string body;
    };
    for (auto const& test : { Case { std::nullopt, 200, server.url("/end"), "final" }, Case { 0, 302, server.url("/start"), "moved" } }) {
        auto config = get_config(server.url("/start"));
        if (test.max_redirections)
            config["maxRedirections"] = *test.max_redirections;
        auto const rid = fetch(config);
        auto head = send(rid);
        ASSERT_TRUE(head.ok()) << head.error();
        EXPECT_EQ(head.value()["status"], test.status);
        EXPECT_EQ(head.value()["url"], test.url);
        EXPECT_EQ(read_to_end(rid).data, test.body);
    }
}

// A bearer key is for the address it was sent to: a redirection to another port (another
// origin) does not carry it, and with redirections off the other port is never asked at all.
TEST(HttpRedirects, AnAuthorizationHeaderNeverFollowsToAnotherOrigin)
{
    std::mutex mutex;
    // One entry for each request that reaches the second server, nullopt when it had no
    // Authorization header. It is not cleared between the cases, so the expected counts are
    // running totals: 0 after the first case, 1 after the second.
    std::vector<std::optional<std::string>> seen_elsewhere;
    TestHttpServer elsewhere([&](ServerConnection& connection) {
        auto request = connection.read_request();
        if (!request)
            return;
        {
            std::lock_guard lock(mutex);
            seen_elsewhere.push_back(request->header("Authorization"));
        }
        connection.write(response_head("200 OK", { { "Content-Length", "9" } }) + "elsewhere");
    });
    TestHttpServer provider([&](ServerConnection& connection) {
        connection.read_request();
        // A 307 keeps the method, so the followed request is a POST again. The server listens on
        // another port, which alone makes it another origin.
        connection.write(response_head("307 Temporary Redirect", { { "Location", elsewhere.url("/chat/completions") }, { "Content-Length", "0" } }));
    });

    struct Case {
        std::optional<int> max_redirections;
        int status;
        std::size_t requests_elsewhere;
    };
    for (auto const& test : { Case { 0, 307, 0 }, Case { std::nullopt, 200, 1 } }) {
        auto config = get_config(provider.url("/chat/completions"));
        config["method"] = "POST";
        config["headers"] = Json::array({ Json::array({ "Authorization", "Bearer sk-test-secret" }) });
        if (test.max_redirections)
            config["maxRedirections"] = *test.max_redirections;
        auto const rid = fetch(config);
        auto head = send(rid);
        ASSERT_TRUE(head.ok()) << head.error();
        EXPECT_EQ(head.value()["status"], test.status);
        read_to_end(rid);
        std::lock_guard lock(mutex);
        // The count is checked before the headers; with an empty list the loop below would pass
        // without proving anything.
        ASSERT_EQ(seen_elsewhere.size(), test.requests_elsewhere);
        for (auto const& authorization : seen_elsewhere)
            EXPECT_FALSE(authorization) << *authorization;
    }
}

// Binds to port 0 to have the system choose a free port. The acceptor closes on return, so nothing
// listens there and a connection is refused.
std::uint16_t unused_port()
{
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    return acceptor.local_endpoint().port();
}

TEST(HttpFailures, ConnectionRefusedSaysSoAndFreesTheId)
{
    auto const port = std::to_string(unused_port());
    auto const rid = fetch(get_config("http://127.0.0.1:" + port + "/"));
    auto head = send(rid);
    ASSERT_FALSE(head.ok());
    // Only the start and the end of the message are fixed; what stands between them is left open.
    EXPECT_TRUE(head.error().starts_with("Failed to connect to 127.0.0.1 port " + port)) << head.error();
    EXPECT_TRUE(head.error().ends_with("(Connection refused)")) << head.error();
    // A failed send removes the request, so the id is unknown afterwards and needs no cancel.
    EXPECT_EQ(read_body(rid).error(), "unknown resource id " + std::to_string(rid));
}

TEST(HttpFailures, SendingTwiceIsRefused)
{
    // The two gates hold the first send in flight: the test goes on once the request has reached
    // the server, and the server answers only after the second send has returned.
    Gate request_arrived;
    Gate answer;
    TestHttpServer server([&](ServerConnection& connection) {
        connection.read_request();
        request_arrived.open();
        if (answer.wait())
            connection.write(response_head("200 OK", { { "Content-Length", "0" } }));
    });
    auto const rid = fetch(get_config(server.url("/once")));
    auto first = start_call("fetch_send", Json { { "rid", rid } });
    ASSERT_TRUE(request_arrived.wait());
    auto second = send(rid);
    // Opened before any check, so the first call can finish whatever the second one returned.
    answer.open();
    EXPECT_EQ(second.error(), "request " + std::to_string(rid) + " was already sent");
    auto head = wait_for(first);
    ASSERT_TRUE(head.ok()) << head.error();
    // The refused second send must not have harmed the first: its response still ends without a
    // failure.
    EXPECT_EQ(read_to_end(rid).failure, "");
}

}
}
