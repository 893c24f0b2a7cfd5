/*
 * Decides which module commands a window may call and which URLs go with them.
 * build_permission_authority turns a table of modules and commands into grants under
 * "plugin:module|command" keys, and check looks a key up and matches the window label against its
 * grants. What is not granted is refused. check tests no URL itself: it returns the grant's scope,
 * on which the caller asks permits.
 */
#include "config/permissions.h"

#include <vector>
#include <utility>

namespace vantrel {

namespace {

// "*" (and "**") match any run of characters, "?" one character.
bool glob_matches(std::string_view pattern, std::string_view text)
{
    // star is the pattern position after the last "*", and mark the text position where that "*"
    // stops matching for now. With "a*c" and "abbc", the star first takes nothing, then "b", then
    // "bb", after which "c" matches and both ends are reached.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        // Tested before the plain comparison, since a "*" in the text would otherwise use up the
        // pattern's "*" as an ordinary character.
        if (p < pattern.size() && pattern[p] == '*') {
            while (p < pattern.size() && pattern[p] == '*')
                ++p;
            star = p;
            mark = t;
            continue;
        }
        if (p < pattern.size() && (pattern[p] == text[t] || pattern[p] == '?')) {
            ++p;
            ++t;
            continue;
        }
        if (star == std::string_view::npos)
            return false;
        // On a mismatch the last star takes one more character and matching resumes behind it.
        // Going back to the last star is enough, as an earlier one could gain nothing by taking
        // more.
        p = star;
        t = ++mark;
    }
    // The text is used up, so what is left of the pattern may only be stars, which match nothing:
    // "ab*" matches "ab", "ab?" does not.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}

bool url_pattern_matches(std::string_view pattern, std::string_view url)
{
    return glob_matches(pattern, url);
}

// A deny pattern wins over any allow pattern, and an empty allow list permits nothing.
bool UrlScope::permits(std::string_view url) const
{
    for (auto const& pattern : deny)
        if (url_pattern_matches(pattern, url))
            return false;
    for (auto const& pattern : allow)
        if (url_pattern_matches(pattern, url))
            return true;
    return false;
}

PermissionAuthority::PermissionAuthority(std::map<std::string, std::vector<Grant>> allowed, std::map<std::string, std::vector<Grant>> denied, UrlScope opener_scope)
    : m_allowed(std::move(allowed))
    , m_denied(std::move(denied))
    , m_opener_scope(std::move(opener_scope))
{
}

// Refusals come first: a remote origin is turned away before any lookup, and a matching denied
// grant beats an allowed one. A default Decision is a refusal without a scope.
PermissionAuthority::Decision PermissionAuthority::check(std::string const& key, std::string_view window_label, CallOrigin origin) const
{
    if (origin != CallOrigin::LocalAssets)
        return {};
    if (auto it = m_denied.find(key); it != m_denied.end())
        for (auto const& grant : it->second)
            if (glob_matches(grant.window_pattern, window_label))
                return {};
    auto it = m_allowed.find(key);
    if (it == m_allowed.end())
        return {};
    // The first grant that matches the window gives the scope; scopes of further grants for the
    // same key are not merged in.
    for (auto const& grant : it->second)
        if (glob_matches(grant.window_pattern, window_label))
            return { true, grant.scope };
    return {};
}

std::string not_allowed_by_acl(std::string const& key)
{
    return "Command " + key + " not allowed by ACL";
}

PermissionAuthority build_permission_authority()
{
    using Commands = std::vector<char const*>;
    // A command missing from this table gets no grant, so check refuses it; a new module command
    // has to be added here before the page can call it.
    std::pair<char const*, Commands> const modules[] = {
        { "app", { "bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version", "supports_multiple_windows", "version" } },
        { "event", { "emit", "emit_to", "listen", "unlisten" } },
        { "channel", { "take" } },
        { "image", { "from_bytes", "from_path", "new", "rgba", "size" } },
        { "menu", { "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text", "text" } },
        { "path", { "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory" } },
        { "resources", { "close" } },
        { "tray", { "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible" } },
        { "webview", { "get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size" } },
        { "window", { "activity_name", "available_monitors", "close", "current_monitor", "cursor_position", "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible", "maximize", "minimize", "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "start_dragging", "start_resize_dragging", "theme", "title", "toggle_maximize", "unmaximize" } },
        { "http", { "fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send" } },
        { "opener", { "open_url", "reveal_item_in_dir" } },
        { "process", { "restart" } },
        { "dialog", { "ask", "open" } },
        { "clipboard-manager", { "read_text", "read_image" } },
        { "updater", { "check", "download", "download_and_install", "install" } },
    };
    UrlScope const http_scope { { "https://**", "http://**" }, {} };
    std::map<std::string, std::vector<Grant>> allowed;
    for (auto const& [module, commands] : modules)
        for (char const* command : commands) {
            // "main" has no wildcard, so it matches that one label alone. Commands outside "http"
            // carry no scope.
            Grant grant { "main", std::nullopt };
            if (std::string_view(module) == "http")
                grant.scope = http_scope;
            allowed[std::string("plugin:") + module + "|" + command].push_back(std::move(grant));
        }
    // No command is denied outright. The opener's scope is kept apart from the grants and read
    // through opener_scope, so check does not return it for "plugin:opener|open_url".
    return PermissionAuthority(std::move(allowed), {}, UrlScope { { "mailto:*", "tel:*", "http://*", "https://*" }, {} });
}

}
