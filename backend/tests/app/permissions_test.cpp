/*
 * Checks the built-in permission table that decides which module commands the page may call. A
 * call is judged by its key, the name of its window and its origin, and what the table does not
 * list is refused. Two commands' worth of URL rules are tested apart from that: the scope of the
 * http module comes with the result of a check, while the opener's is asked of the authority
 * itself.
 */
#include "config/permissions.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

TEST(Permissions, TableHoldsExactlyTheAllowedModuleCommands)
{
    auto authority = build_permission_authority();
    // The number is exact on purpose: adding or removing a grant has to change this line too.
    EXPECT_EQ(authority.allowed().size(), 116u);
    for (auto const& [key, grants] : authority.allowed()) {
        // A key has a single grant, which is why the next line may look at the first one alone. An
        // assertion is needed, as an empty list would make that access invalid.
        ASSERT_EQ(grants.size(), 1u) << key;
        EXPECT_EQ(grants[0].scope.has_value(), key.starts_with("plugin:http|")) << key;
    }
}

TEST(Permissions, AllowedAndDeniedCalls)
{
    auto authority = build_permission_authority();
    // The three rows for http|fetch change one thing at a time: the main window with local assets
    // is allowed, another window is not, and neither is a remote origin. The last row adds a bar
    // to an allowed key and is refused, so keys match whole and not by their beginning. Related
    // commands are granted singly: reading the clipboard is allowed, writing text is not.
    struct { char const* key; char const* window; CallOrigin origin; bool allowed; } const cases[] = {
        { "plugin:window|minimize", "main", CallOrigin::LocalAssets, true },
        { "plugin:window|toggle_maximize", "main", CallOrigin::LocalAssets, true },
        { "plugin:window|close", "main", CallOrigin::LocalAssets, true },
        { "plugin:window|start_dragging", "main", CallOrigin::LocalAssets, true },
        { "plugin:window|start_resize_dragging", "main", CallOrigin::LocalAssets, true },
        { "plugin:clipboard-manager|read_text", "main", CallOrigin::LocalAssets, true },
        { "plugin:clipboard-manager|read_image", "main", CallOrigin::LocalAssets, true },
        { "plugin:clipboard-manager|write_text", "main", CallOrigin::LocalAssets, false },
        { "plugin:window|set_size", "main", CallOrigin::LocalAssets, false },
        { "plugin:window|set_title", "main", CallOrigin::LocalAssets, false },
        { "plugin:window|set_decorations", "main", CallOrigin::LocalAssets, false },
        { "plugin:webview|create_webview", "main", CallOrigin::LocalAssets, false },
        { "plugin:opener|open_url", "main", CallOrigin::LocalAssets, true },
        { "plugin:opener|reveal_item_in_dir", "main", CallOrigin::LocalAssets, true },
        { "plugin:opener|open_path", "main", CallOrigin::LocalAssets, false },
        { "plugin:process|restart", "main", CallOrigin::LocalAssets, true },
        { "plugin:channel|take", "main", CallOrigin::LocalAssets, true },
        { "plugin:process|exit", "main", CallOrigin::LocalAssets, false },
        { "plugin:updater|check", "main", CallOrigin::LocalAssets, true },
        { "plugin:dialog|ask", "main", CallOrigin::LocalAssets, true },
        { "plugin:dialog|message", "main", CallOrigin::LocalAssets, false },
        { "plugin:dialog|open", "main", CallOrigin::LocalAssets, true },
        { "plugin:dialog|save", "main", CallOrigin::LocalAssets, false },
        { "plugin:app|app_hide", "main", CallOrigin::LocalAssets, false },
        { "plugin:http|fetch", "main", CallOrigin::LocalAssets, true },
        { "plugin:http|fetch", "other", CallOrigin::LocalAssets, false },
        { "plugin:http|fetch", "main", CallOrigin::Remote, false },
        { "plugin:window|minimize|", "main", CallOrigin::LocalAssets, false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(authority.check(c.key, c.window, c.origin).allowed, c.allowed) << c.key << " " << c.window;
    // The page receives this text word for word when the router refuses a call.
    EXPECT_EQ(not_allowed_by_acl("plugin:window|set_size"), "Command plugin:window|set_size not allowed by ACL");
}

TEST(Permissions, UrlScopes)
{
    auto authority = build_permission_authority();
    auto http = authority.check("plugin:http|fetch", "main", CallOrigin::LocalAssets).scope;
    // The scope is optional and is dereferenced below, so the test stops here without one.
    ASSERT_TRUE(http);
    // A port, a query or a bare host without a path makes no difference to the http scope.
    for (auto url : { "https://api.example.com/v1/chat/completions", "http://127.0.0.1:8080/x?y=1", "https://a" })
        EXPECT_TRUE(http->permits(url)) << url;
    for (auto url : { "file:///etc/passwd", "ftp://host/file", "httpx://host", "javascript:alert(1)", "" })
        EXPECT_FALSE(http->permits(url)) << url;

    auto const& opener = authority.opener_scope();
    for (auto url : { "mailto:a@b.c", "tel:+123", "http://x/y/z", "https://x.y/a?b" })
        EXPECT_TRUE(opener.permits(url)) << url;
    for (auto url : { "file:///home", "/etc/passwd", "vantrel://localhost/index.html", "smb://host/share" })
        EXPECT_FALSE(opener.permits(url)) << url;
}

}
