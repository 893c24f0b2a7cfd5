// The readable text of HTML pages.

#include "net/html_text.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

// Each case compares the whole result, so a stray blank or line break at either end fails it. One
// `<br>` gives one line break and two in a row leave an empty line. Blanks collapse except inside
// `<pre>`, where even the leading ones stay. A named entity outside the converter's set, here
// `&eacute;`, is left as written. Markup that is never closed swallows the rest of the input
// instead of leaking into the text.
TEST(HtmlText, ReadsAsTheBrowserShowsIt)
{
    struct Case {
        char const* name;
        char const* html;
        char const* text;
    };
    Case const cases[] = {
        { "blanks collapse", "<p>  many \n\t blanks   here </p>", "many blanks here" },
        { "blocks on their own lines", "<h1>Title</h1><p>One</p><div>Two</div><ul><li>a</li><li>b</li></ul>", "Title\nOne\nTwo\na\nb" },
        { "inline elements join", "a<b>bold</b> and <a href=\"/x\">link</a>.", "abold and link." },
        { "breaks", "one<br>two<br/><br><br>three", "one\ntwo\n\nthree" },
        { "hidden content", "<head><title>T</title><style>p{color:red}</style><script>var a = '<p>x</p>';</script></head>"
                            "<body><noscript>enable js</noscript>shown<template><p>later</p></template></body>",
            "T\nshown" },
        { "script closed in another case", "a<SCRIPT type=\"text/javascript\">if (a</b) x();</ScRiPt>b", "ab" },
        { "comments and declarations", "<!DOCTYPE html><!-- <p>not this</p> -->kept<?xml x?>", "kept" },
        { "entities", "&lt;tag&gt; &amp; &quot;q&quot; &#39;s&#x27; &copy; &mdash; caf&eacute; &#128512;", "<tag> & \"q\" 's' \u00a9 \u2014 caf&eacute; \U0001F600" },
        { "a lone ampersand and bracket", "fish & chips, 1 < 2", "fish & chips, 1 < 2" },
        { "a quoted > in an attribute", "<a title=\"a > b\" href='x>y'>text</a>", "text" },
        { "preformatted text keeps its blanks", "<pre>  a\n    b</pre><p>c   d</p>", "  a\n    b\nc d" },
        { "non-breaking spaces", "a&nbsp;&nbsp;b", "a  b" },
        { "unclosed tag at the end", "text<p class=\"x", "text" },
        { "an unclosed script hides the rest", "before<script>never closed", "before" },
    };
    // The case name is printed on failure because the HTML inputs are hard to tell apart.
    for (auto const& test : cases)
        EXPECT_EQ(net::html_to_text(test.html), test.text) << test.name;
}

}
}
