/*
 * Hands addresses and folders to the desktop's default applications through GIO. Both entry points
 * check their input first and then share one launch step, which turns a GIO error into a failure
 * carrying its message.
 */
#include "gui/opener.h"

#include "gui/gobject_ref.h"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <filesystem>

namespace vantrel::gui {

namespace {

Result<Unit> launch(std::string const& uri)
{
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        std::string message = error ? error->message : "no application can open it";
        g_clear_error(&error);
        return fail("Failed to open " + uri + ": " + message);
    }
    return Unit {};
}

}

Result<Unit> open_url(std::string const& url, UrlScope const& scope)
{
    static constexpr std::array<std::string_view, 4> schemes { "http:", "https:", "mailto:", "tel:" };
    bool const known = std::any_of(schemes.begin(), schemes.end(), [&](std::string_view scheme) {
        // The comparison ignores case, so "HTTPS:" matches, but something must follow the scheme:
        // "tel:" alone is refused.
        return url.size() > scheme.size() && g_ascii_strncasecmp(url.c_str(), scheme.data(), scheme.size()) == 0;
    });
    if (!known || !scope.permits(url) || url.find_first_of("\r\n") != std::string::npos)
        return fail("Not allowed to open url " + url);
    return launch(url);
}

Result<Unit> reveal_item_in_dir(std::string const& path)
{
    std::error_code error;
    // Made absolute first, since a bare "notes.txt" has an empty parent path and would name no
    // folder to open.
    std::filesystem::path const item = std::filesystem::absolute(path, error);
    if (error || !std::filesystem::exists(item, error))
        return fail("Path does not exist: " + path);
    auto folder = GObjectRef<GFile>::adopt(g_file_new_for_path(item.parent_path().c_str()));
    char* uri = g_file_get_uri(folder.get());
    auto result = launch(uri);
    g_free(uri);
    return result;
}

}
