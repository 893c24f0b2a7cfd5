/*
 * Turns HTML into plain text in one pass from left to right, without building a tree. html_to_text
 * looks at the character at its position and hands entities, plain runs, comments and tags to
 * their own step, each of which moves the position forward. What is to be shown goes into a
 * TextBuilder, which decides on spaces and line ends from what it has already written. Malformed
 * markup is no error: it is shown as text or skipped.
 */
#include "net/html_text.h"

#include "base/utf8.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>

namespace vantrel::net {

namespace {

// Elements whose content is never shown.
constexpr std::array<std::string_view, 6> kHiddenElements { "script", "style", "noscript", "template", "svg", "iframe" };

// Elements that begin and end a line of their own.
constexpr std::array<std::string_view, 40> kBlockElements {
    "address", "article", "aside", "blockquote", "caption", "dd", "details", "div", "dl", "dt",
    "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header",
    "hr", "li", "main", "nav", "ol", "p", "pre", "section", "summary", "table", "tbody", "td", "th",
    "thead", "title", "tr", "ul", "option",
};

struct NamedEntity {
    std::string_view name;
    char32_t code;
};

// Names stand without "&" and ";" and are matched by exact case. An entity that is not listed
// stays in the text as written.
constexpr NamedEntity kEntities[] = {
    { "amp", U'&' }, { "lt", U'<' }, { "gt", U'>' }, { "quot", U'"' }, { "apos", U'\'' },
    { "nbsp", U'\u00a0' }, { "copy", U'\u00a9' }, { "reg", U'\u00ae' }, { "trade", U'\u2122' },
    { "mdash", U'\u2014' }, { "ndash", U'\u2013' }, { "hellip", U'\u2026' }, { "laquo", U'\u00ab' },
    { "raquo", U'\u00bb' }, { "lsquo", U'\u2018' }, { "rsquo", U'\u2019' }, { "ldquo", U'\u201c' },
    { "rdquo", U'\u201d' }, { "bull", U'\u2022' }, { "middot", U'\u00b7' }, { "euro", U'\u20ac' },
    { "pound", U'\u00a3' }, { "deg", U'\u00b0' }, { "times", U'\u00d7' },
};

bool contains(auto const& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Tag names pass through here before they are compared, as the element lists above are in lower
// case.
std::string lower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// The character of the entity at the start of `text` ("&...;") and its length, if it is one.
std::optional<std::pair<char32_t, std::size_t>> read_entity(std::string_view text)
{
    auto const end = text.find(';');
    // An `end` of 1 is "&;", which has no name, and the upper bound keeps a distant semicolon from
    // counting as the end of an entity. For "&amp;" `end` is 4, the body is "amp" and the length
    // returned is 5.
    if (end == std::string_view::npos || end < 2 || end > 32)
        return std::nullopt;
    auto const body = text.substr(1, end - 1);
    if (body[0] == '#') {
        bool const hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
        auto const digits = body.substr(hex ? 2 : 1);
        std::uint32_t code = 0;
        auto [next, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        // All digits must be used up, so "&#12x;" is no entity, and neither is a number too large
        // for 32 bits. "&#x41;" gives the digits "41" in base 16, which is 65, and a length of 6.
        // Whether the code is a valid character is left to TextBuilder::character.
        if (digits.empty() || error != std::errc() || next != digits.data() + digits.size())
            return std::nullopt;
        return std::pair { static_cast<char32_t>(code), end + 1 };
    }
    for (auto const& entity : kEntities)
        if (entity.name == body)
            return std::pair { entity.code, end + 1 };
    return std::nullopt;
}

// Collects the output and holds back blanks until it is known that something follows them on the
// same line. The state carries over between calls, so "a <b> b" gives a single space although its
// blanks come in two pieces.
class TextBuilder {
public:
    void text(std::string_view piece, bool preformatted)
    {
        for (char c : piece) {
            bool const blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
            if (!blank || preformatted) {
                // Dropping the carriage return leaves a plain "\n" of each "\r\n" inside <pre>.
                if (c == '\r')
                    continue;
                // The space is written just before the next visible character, and not at the
                // start of the output or of a line. "a \n b" becomes "a b".
                if (m_pending_space && !m_out.empty() && m_out.back() != '\n')
                    m_out += ' ';
                m_pending_space = false;
                m_out += c;
            } else {
                m_pending_space = true;
            }
        }
    }

    void character(char32_t code)
    {
        // Zero, surrogates and values above the Unicode range cannot be written as valid UTF-8
        // text here, so the replacement character takes their place.
        if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            code = U'\ufffd';
        std::string encoded;
        append_utf8(encoded, code == U'\u00a0' ? U' ' : code);
        // Passing it as preformatted keeps a blank from being collapsed: "a&nbsp;&nbsp;b" keeps
        // both spaces.
        text(encoded, true);
    }

    // A block begins or ends: the text goes on at the start of a line.
    void line_break() { end_line("\n"); }
    // <br>: a new line even right after another, but never more than one blank line.
    void forced_break() { end_line("\n\n"); }

    std::string finish()
    {
        while (!m_out.empty() && (m_out.back() == '\n' || m_out.back() == ' '))
            m_out.pop_back();
        // The text is moved out, so the builder is done after this call.
        return std::move(m_out);
    }

private:
    void end_line(std::string_view unless_ending_with)
    {
        m_pending_space = false;
        while (!m_out.empty() && m_out.back() == ' ')
            m_out.pop_back();
        // Nothing is added at the very start, so the output has no leading empty lines. With
        // "\n\n" as the limit, "a" grows to "a\n" and then "a\n\n", and a third <br> adds nothing;
        // with "\n" it stops after the first.
        if (!m_out.empty() && !m_out.ends_with(unless_ending_with))
            m_out += '\n';
    }

    std::string m_out;
    bool m_pending_space { false };
};

// The tag's name, lower-cased, and whether it closes ("</p>").
struct Tag {
    std::string name;
    bool closing { false };
    // Just past the tag's ">".
    std::size_t end { 0 };
};

// Reads the tag that opens at `start` ("<"); quoted attribute values may hold ">".
std::optional<Tag> read_tag(std::string_view html, std::size_t start)
{
    std::size_t i = start + 1;
    Tag tag;
    if (i < html.size() && html[i] == '/') {
        tag.closing = true;
        ++i;
    }
    auto const name_start = i;
    while (i < html.size() && (std::isalnum(static_cast<unsigned char>(html[i])) || html[i] == '-'))
        ++i;
    // The first test also guards the index when the input ends right after "<" or "</". A name
    // must begin with a letter, so the "<" in "a < b" or "<3" is not a tag and the caller shows it
    // as text.
    if (i == name_start || !std::isalpha(static_cast<unsigned char>(html[name_start])))
        return std::nullopt;
    tag.name = lower(html.substr(name_start, i - name_start));
    // Holds the quote character that is open, or 0. In <a title="x>y"> the first ">" is passed
    // over because the quote is still open.
    char quote = 0;
    for (; i < html.size(); ++i) {
        char const c = html[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            tag.end = i + 1;
            return tag;
        }
    }
    // A tag that is not closed takes the rest of the input with it.
    tag.end = html.size();
    return tag;
}

// Where the content of a hidden element ends: just past its closing tag, or the end.
std::size_t skip_hidden(std::string_view html, std::size_t from, std::string const& name)
{
    // The content is searched for the closing tag and not parsed, so "a<b" in a script does no
    // harm. `name` is already in lower case, which is why the comparison lowers one side.
    std::string const closing = "</" + name;
    for (auto at = from; at < html.size();) {
        auto const found = std::search(html.begin() + static_cast<std::ptrdiff_t>(at), html.end(), closing.begin(), closing.end(),
            [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
        if (found == html.end())
            return html.size();
        auto const position = static_cast<std::size_t>(found - html.begin());
        // The match may be the start of a longer name: "</styles>" contains "</style", but its tag
        // name differs and the search goes on one character later.
        if (auto tag = read_tag(html, position); tag && tag->name == name)
            return tag->end;
        at = position + 1;
    }
    return html.size();
}

}

std::string html_to_text(std::string_view html)
{
    TextBuilder out;
    // The depth of open <pre> elements; blanks are kept while it is above 0.
    int preformatted = 0;
    std::size_t i = 0;
    while (i < html.size()) {
        char const c = html[i];
        if (c == '&') {
            if (auto entity = read_entity(html.substr(i))) {
                out.character(entity->first);
                i += entity->second;
            } else {
                out.text("&", preformatted > 0);
                ++i;
            }
            continue;
        }
        if (c != '<') {
            auto const next = html.find_first_of("<&", i);
            auto const end = next == std::string_view::npos ? html.size() : next;
            out.text(html.substr(i, end - i), preformatted > 0);
            i = end;
            continue;
        }
        // Comments are tested before the general "<!" case, because they may contain ">" and end
        // only at "-->".
        if (html.substr(i).starts_with("<!--")) {
            auto const end = html.find("-->", i + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        if (html.substr(i).starts_with("<!") || html.substr(i).starts_with("<?")) {
            auto const end = html.find('>', i);
            i = end == std::string_view::npos ? html.size() : end + 1;
            continue;
        }
        auto tag = read_tag(html, i);
        if (!tag) {
            out.text("<", preformatted > 0);
            ++i;
            continue;
        }
        i = tag->end;
        if (!tag->closing && contains(kHiddenElements, tag->name)) {
            i = skip_hidden(html, i, tag->name);
            continue;
        }
        // The floor of 0 keeps a stray "</pre>" from cancelling a later "<pre>". The tag is a
        // block element too, so it goes on to break the line below.
        if (tag->name == "pre")
            preformatted = std::max(0, preformatted + (tag->closing ? -1 : 1));
        // Other tags write nothing, so "a<b>c</b>" stays one word, "ac".
        if (tag->name == "br")
            out.forced_break();
        else if (contains(kBlockElements, tag->name))
            out.line_break();
    }
    return out.finish();
}

}
