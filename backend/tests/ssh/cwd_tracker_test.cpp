/*
 * Feeds hand-written terminal output to a CwdTracker and checks which working directory it reports
 * for each chunk, then checks the percent decoder by itself. A tracker carries unfinished
 * sequences from one feed call to the next, so a table case builds one tracker and passes its
 * chunks in order. An OSC 7 file URL outranks a window title from OSC 0 or 2, and a title path
 * that starts with a tilde needs the home callback. A chunk without a usable report must give an
 * empty optional, not the last known directory.
 */
#include "ssh/cwd_tracker.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vantrel::ssh {
namespace {

using Reports = std::vector<std::optional<std::string>>;

// One run of a fresh tracker. Whole vectors are compared, so a missing or surplus entry in
// `reports` fails the case too. An empty `home` means that the callback knows no home folder.
struct TrackerCase {
    char const* name;
    std::vector<std::string> chunks;
    std::optional<std::string> home;
    Reports reports; // one per chunk
};

// Joins the parts without escaping anything, so a case can put raw control bytes in the payload or
// pass an empty terminator to leave the sequence open. osc('0', "box: /a") gives ESC, "]0;box: /a"
// and BEL.
std::string osc(char number, std::string const& payload, std::string const& terminator = "\x07")
{
    return std::string("\x1b]") + number + ";" + payload + terminator;
}

// Escape and backslash, the two-byte alternative to BEL. A report counts as soon as the escape
// arrives, so a chunk cut between the two bytes reports at once and the late backslash adds
// nothing.
std::string const st = "\x1b\\";
std::optional<std::string> const none;

TEST(CwdTracker, FollowsTheReportsOfTheOutput)
{
    // The first OSC 7 with a file URL hides later ones, even if its path is missing or refused.
    // Control characters are refused after decoding, so %0A and %C2%9B give no report. Titles come
    // next, OSC 0 before OSC 2 whatever their order in the chunk. The path is what follows the
    // first colon: "a: b: /x" leaves "b: /x", which is relative and gives nothing. The home is put
    // in place of the tilde as it stands, so "/home/me/" and "~/src" make "/home/me//src".
    std::vector<TrackerCase> const cases {
        { "osc7 with host and percent", { osc('7', "file://box/Users/me/My%20Files") }, none, { "/Users/me/My Files" } },
        { "osc7 with empty host", { osc('7', "file:///Users/me/My%20Files") }, none, { "/Users/me/My Files" } },
        { "osc7 ended by ST", { osc('7', "file://box/Users/me/My%20Files", st) }, none, { "/Users/me/My Files" } },
        { "osc7 ended by another sequence", { osc('7', "file://box/srv", "\x1b[0m") }, none, { "/srv" } },
        { "osc7 amid other output", { "ls\r\n\x1b[31mred\x1b[0m" + osc('7', "file://h/tmp") + "$ " }, none, { "/tmp" } },
        { "osc7 without a path falls back to the title", { osc('7', "file://box") + osc('0', "box: /var/log") }, none, { "/var/log" } },
        { "osc7 in capitals is not one", { osc('7', "FILE://box/tmp") }, none, { none } },
        { "osc7 of another scheme", { osc('7', "http://box/tmp") }, none, { none } },
        { "unterminated osc7", { osc('7', "file://box/tmp", "") }, none, { none } },
        { "the first osc7 of a chunk decides", { osc('7', "file://h/a") + osc('7', "file://h/b") }, none, { "/a" } },
        { "an osc7 without a path hides a later one", { osc('7', "file://box") + osc('7', "file://h/b") }, none, { none } },
        { "an unusable osc7 hides a later one", { osc('7', "file://h/a%0Ab") + osc('7', "file://h/b") }, none, { none } },
        { "another scheme is no osc7 report", { osc('7', "http://box/a") + osc('7', "file://h/b") }, none, { "/b" } },
        { "a split osc7 is the first of the chunk it ends in", { "\x1b]7;file://h/a", "\x07" + osc('7', "file://h/b") }, none,
            { none, "/a" } },
        { "osc7 outranks a later title", { osc('7', "file://h/tmp") + osc('0', "box: /var/log") }, none, { "/tmp" } },
        { "osc7 outranks an earlier title", { osc('0', "box: /var/log") + osc('7', "file://h/tmp") }, none, { "/tmp" } },
        { "osc7 split in its path", { "\x1b]7;file://box/ho", "me/me\x07" }, none, { none, "/home/me" } },
        { "osc7 split in its introducer", { "prompt\x1b", "]7;file://h/tmp\x07" }, none, { none, "/tmp" } },
        { "osc7 split before its ST", { "\x1b]7;file://h/tmp\x1b", "\\$ " }, none, { "/tmp", none } },
        { "osc7 split inside a character", { "\x1b]7;file://h/caf\xC3", "\xA9\x07" }, none, { none, "/caf\xC3\xA9" } },
        { "each chunk reports its own", { osc('7', "file://h/a"), "plain", osc('7', "file://h/b") }, none, { "/a", none, "/b" } },
        { "title with a tilde", { osc('0', "box: ~/src") }, "/home/me", { "/home/me/src" } },
        { "title with a tilde alone", { osc('2', "me@box: ~") }, "/home/me", { "/home/me" } },
        { "home ending in a slash", { osc('0', "box: ~/src") }, "/home/me/", { "/home/me//src" } },
        { "tilde without a home", { osc('0', "box: ~/src") }, none, { none } },
        { "tilde without a home ends the titles", { osc('0', "box: ~/src") + osc('2', "box: /etc") }, none, { none } },
        { "osc0 comes before osc2", { osc('0', "box: /a") + osc('2', "box: /b") }, none, { "/a" } },
        { "osc0 comes before an earlier osc2", { osc('2', "box: /b") + osc('0', "box: /a") }, none, { "/a" } },
        { "the first osc0 decides", { osc('0', "box: /a") + osc('0', "box: /b") }, none, { "/a" } },
        { "a relative osc0, then osc2", { osc('0', "box: src") + osc('2', "box: /b") }, none, { "/b" } },
        { "title without a directory, then osc2", { osc('0', "vim") + osc('2', "box: /etc") }, none, { "/etc" } },
        { "another user's home", { osc('0', "box: ~other/dir") }, "/home/me", { none } },
        { "relative title", { osc('0', "box: src") }, none, { none } },
        { "first colon decides", { osc('0', "a: b: /x") }, none, { none } },
        { "title trimmed", { osc('0', "box:  /srv/app   ") }, none, { "/srv/app" } },
        { "title keeps the rest", { osc('0', "box: /srv/app - vim") }, none, { "/srv/app - vim" } },
        { "title ended by ST", { osc('2', "box: /opt", st) }, none, { "/opt" } },
        { "osc 1 is no title", { osc('1', "box: /opt") }, none, { none } },
        { "a cut character at the end", { osc('7', "file://h/tmp") + "\xC3" }, none, { "/tmp" } },
        { "newline in a path", { osc('7', "file://h/tmp%0Arm -rf ~") }, none, { none } },
        { "escape in a path", { osc('7', "file://h/tmp%1B]0;x") }, none, { none } },
        { "delete in a path", { osc('7', "file://h/a%7Fb") }, none, { none } },
        { "C1 control in a path", { osc('7', "file://h/a%C2%9Bb") }, none, { none } },
        { "tab in a title", { osc('0', "box: /a\tb") }, none, { none } },
        { "raw C1 in a title", { osc('0', "box: /a\xC2\x9B" "b") }, none, { none } },
        { "control in the home", { osc('0', "box: ~/src") }, "/home/m\ne", { none } },
        { "unicode path", { osc('7', "file://h/%E2%82%AC/x") }, none, { "/\xE2\x82\xAC/x" } },
    };
    for (TrackerCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // Holds the case by reference, which is fine because the loop element outlives the
        // tracker.
        CwdTracker tracker([&c] { return c.home; });
        Reports reports;
        // A new tracker per chunk would lose the start of a split sequence, such as a path whose
        // last character has one byte in each chunk.
        for (std::string const& chunk : c.chunks)
            reports.push_back(tracker.feed(chunk));
        EXPECT_EQ(reports, c.reports);
    }
}

TEST(CwdTracker, AsksForTheHomeOnlyWhenATitleNeedsIt)
{
    int asked = 0;
    CwdTracker tracker([&asked] {
        ++asked;
        return std::optional<std::string>("/home/me");
    });
    // The OSC 7 path wins over the title, and the title is absolute anyway, so nothing here may
    // ask for the home.
    EXPECT_EQ(tracker.feed(osc('0', "box: /etc") + osc('7', "file://h/tmp")), "/tmp");
    EXPECT_EQ(asked, 0);
    // Only the home can resolve a tilde, and a single lookup must do.
    EXPECT_EQ(tracker.feed(osc('0', "box: ~")), "/home/me");
    EXPECT_EQ(asked, 1);
}

TEST(CwdTracker, DropsAReportLongerThanAnyPath)
{
    CwdTracker tracker;
    // The path is 20001 bytes with its slash. Its terminator does arrive, so the empty report
    // comes from the length and not from an open sequence.
    EXPECT_EQ(tracker.feed("\x1b]7;file://h/" + std::string(20000, 'a') + "\x07"), std::nullopt);
    // Dropping must also end the overlong sequence, or this report would be swallowed with it.
    EXPECT_EQ(tracker.feed(osc('7', "file://h/after")), "/after");
}

TEST(CwdDecodePercent, DecodesOnlyWellFormedEscapes)
{
    struct Case {
        std::string text;
        std::string decoded;
    };
    // Two hex digits must follow a percent sign, otherwise it stays as text and decoding goes on
    // with the next character. In "%%41" the first percent is therefore kept and "%41" becomes
    // "A". "%+1" is there because many number parsers accept a sign. A decoded byte that is not
    // valid UTF-8, such as FF, turns into the three-byte replacement character.
    std::vector<Case> const cases {
        { "%2F", "/" },
        { "%2f", "/" },
        { "%C3%A9", "\xC3\xA9" },
        { "%FF", "\xEF\xBF\xBD" },
        { "%zz", "%zz" },
        { "a%", "a%" },
        { "a%4", "a%4" },
        { "%+1", "%+1" },
        { "%a\xC3\xA9", "%a\xC3\xA9" },
        { "%%41", "%A" },
        { "plain/path", "plain/path" },
    };
    for (Case const& c : cases)
        EXPECT_EQ(decode_percent(c.text), c.decoded) << c.text;
}

}
}
