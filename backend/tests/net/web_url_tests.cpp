// Absolute URLs as the integrated browser reads and reports them.

#include "net/browser_address.h"
#include "net/web_url.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
using net::parse_browser_address;
using net::parse_web_url;
namespace {

TEST(WebUrl, SerialisesAsBrowsersDo)
{
    struct Case {
        char const* input;
        char const* href;
    };
    Case const cases[] = {
        { "HTTP://EXAMPLE.TEST", "http://example.test/" },
        { "https://Example.Test:443/a/./b/../c?q=1#top", "https://example.test/a/c?q=1#top" },
        { "http://example.test:8080", "http://example.test:8080/" },
        { "  http://example.test/\tpath\n ", "http://example.test/path" },
        { "http://example.test/a b<c>\"d`{}", "http://example.test/a%20b%3Cc%3E%22d%60%7B%7D" },
        { "http://example.test/?q=a b'c", "http://example.test/?q=a%20b%27c" },
        { "http://example.test/#a b", "http://example.test/#a%20b" },
        { "http://example.test/caf\xc3\xa9", "http://example.test/caf%C3%A9" },
        { "http://user:pa ss@example.test/", "http://user:pa%20ss@example.test/" },
        { "http:\\\\example.test\\a\\b", "http://example.test/a/b" },
        { "http:example.test", "http://example.test/" },
        { "http:///host/", "http://host/" },
        { "http://example.test/a/%2e%2E/b", "http://example.test/b" },
        { "http://EX%41MPLE.test/", "http://example.test/" },
        { "http://0x7f.1/", "http://127.0.0.1/" },
        { "http://2130706433/", "http://127.0.0.1/" },
        { "http://192.168.0.010/", "http://192.168.0.8/" },
        { "http://[0:0:0:0:0:0:0:1]:80/", "http://[::1]/" },
        { "http://[2001:DB8::1:0:0:1]/", "http://[2001:db8::1:0:0:1]/" },
        { "http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/" },
        { "http://b\xc3\xbc" "cher.example/", "http://xn--bcher-kva.example/" },
        { "about:blank", "about:blank" },
        { "ABOUT:blank", "about:blank" },
        { "javascript:alert(1)", "javascript:alert(1)" },
        { "data:text/html,<b>x</b>", "data:text/html,<b>x</b>" },
        { "file:///etc/passwd", "file:///etc/passwd" },
        { "file://localhost/etc/", "file:///etc/" },
        { "vantrel://localhost/index.html", "vantrel://localhost/index.html" },
        { "mailto:someone@example.test", "mailto:someone@example.test" },
        { "foo://host:99/x", "foo://host:99/x" },
    };
    for (auto const& test : cases) {
        auto url = parse_web_url(test.input);
        ASSERT_TRUE(url.ok()) << test.input << ": " << url.error();
        EXPECT_EQ(url.value().href(), test.href) << test.input;
    }
}

TEST(WebUrl, RefusesWithTheStandardPhrases)
{
    struct Case {
        char const* input;
        char const* error;
    };
    Case const cases[] = {
        { "", "relative URL without a base" },
        { "example.test", "relative URL without a base" },
        { "/path", "relative URL without a base" },
        { "//example.test/", "relative URL without a base" },
        { "1http://example.test/", "relative URL without a base" },
        { "http://", "empty host" },
        { "http://user@/", "empty host" },
        { "https://:443/", "empty host" },
        { "http://example.test:99999/", "invalid port number" },
        { "http://example.test:8o/", "invalid port number" },
        { "http://1.2.3.256/", "invalid IPv4 address" },
        { "http://1.2.3.4.5/", "invalid IPv4 address" },
        { "http://[::1/", "invalid IPv6 address" },
        { "http://[1:2:3:4:5:6:7:8:9]/", "invalid IPv6 address" },
        { "http://[::1::2]/", "invalid IPv6 address" },
        { "http://exa mple.test/", "invalid domain character" },
        { "http://exa%25mple.test/", "invalid domain character" },
        { "http://ex<ample.test/", "invalid domain character" },
    };
    for (auto const& test : cases) {
        auto url = parse_web_url(test.input);
        ASSERT_FALSE(url.ok()) << test.input << " gave " << url.value().href();
        EXPECT_EQ(url.error(), test.error) << test.input;
    }
}

// What the navigation policy lets a page or one of its frames load.
TEST(BrowserAddress, PagesAndTheirFramesLoadTheWebAndInlineDocumentsOnly)
{
    struct Case {
        char const* input;
        bool loads;
    };
    Case const cases[] = {
        { "https://example.test/frame", true },
        { "http://127.0.0.1:8080/", true },
        { "about:blank", true },
        { "about:srcdoc", true },
        { "data:text/html,<p>x</p>", false },
        { "javascript:alert(1)", false },
        { "file:///etc/passwd", false },
        { "vantrel://localhost/index.html", false },
        { "blob:https://example.test/0f6e", false },
        { "about:config", false },
    };
    for (auto const& test : cases) {
        auto url = parse_web_url(test.input);
        ASSERT_TRUE(url.ok()) << test.input;
        EXPECT_EQ(net::may_load_in_page(url.value()), test.loads) << test.input;
    }
}

TEST(BrowserAddress, OnlyTheWebAndTheBlankPageOpen)
{
    for (auto const* input : { "http://example.test/", "HTTPS://example.test", "about:blank" })
        EXPECT_TRUE(parse_browser_address(input).ok()) << input;
    struct Case {
        char const* input;
        char const* error;
    };
    Case const refused[] = {
        { "javascript:alert(1)", "invalid url 'javascript:alert(1)': only http, https and about:blank addresses open in the browser" },
        { "file:///etc/passwd", "invalid url 'file:///etc/passwd': only http, https and about:blank addresses open in the browser" },
        { "data:text/html,x", "invalid url 'data:text/html,x': only http, https and about:blank addresses open in the browser" },
        { "vantrel://localhost/index.html", "invalid url 'vantrel://localhost/index.html': only http, https and about:blank addresses open in the browser" },
        { "about:config", "invalid url 'about:config': only http, https and about:blank addresses open in the browser" },
        { "not a url", "invalid url 'not a url': relative URL without a base" },
        { "http://:1/", "invalid url 'http://:1/': empty host" },
    };
    for (auto const& test : refused) {
        auto url = parse_browser_address(test.input);
        ASSERT_FALSE(url.ok()) << test.input;
        EXPECT_EQ(url.error(), test.error);
    }
}

}
}
