#include "gui/asset_scheme.h"

#include "assets/asset_request.h"
#include "gui/gobject_ref.h"

#include <string>

namespace vantrel::gui {

namespace {

// The page that plugin frames load, with a policy of its own: its one script (named in full, as
// a sandboxed frame has no origin for 'self' to match) and the plugin code that script
// compiles, no requests of any kind, and a sandbox that holds even if the page is opened
// outside its frame, so it never shares the application's origin.
constexpr char kPluginFramePage[] = "/plugin-frame.html";
constexpr char kPluginFramePolicy[] = "default-src 'none'; script-src vantrel://localhost/plugin-frame.js 'unsafe-eval'; base-uri 'none'; form-action 'none'; sandbox allow-scripts";

struct SchemeState {
    WebKitWebView* main_view;
    assets::AssetProvider const* provider;
};

void finish_with_status(WebKitURISchemeRequest* request, int status, char const* reason)
{
    auto stream = GObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_data(reason, static_cast<gssize>(strlen(reason)), nullptr));
    auto response = GObjectRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(strlen(reason))));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason);
    webkit_uri_scheme_response_set_content_type(response.get(), "text/plain; charset=utf-8");
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void handle_request(WebKitURISchemeRequest* request, gpointer data)
{
    auto const* state = static_cast<SchemeState const*>(data);
    if (webkit_uri_scheme_request_get_web_view(request) != state->main_view) {
        finish_with_status(request, 403, "Forbidden");
        return;
    }
    // Only our one host exists; the query and fragment do not name a file.
    char const* uri = webkit_uri_scheme_request_get_uri(request);
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
    if (!parsed || g_strcmp0(g_uri_get_host(parsed), "localhost") != 0) {
        if (parsed)
            g_uri_unref(parsed);
        finish_with_status(request, 404, "Not Found");
        return;
    }
    std::string const path = g_uri_get_path(parsed);
    g_uri_unref(parsed);

    auto served = assets::serve_asset_request(*state->provider, path);
    if (!served) {
        finish_with_status(request, 404, "Not Found");
        return;
    }
    auto* body = new std::vector<std::uint8_t>(std::move(served->body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(), [](gpointer owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); }, body);
    auto stream = GObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    auto response = GObjectRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes))));
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    soup_message_headers_append(headers, "Content-Type", std::string(served->content_type).c_str());
    if (served->key == kPluginFramePage)
        soup_message_headers_append(headers, "Content-Security-Policy", kPluginFramePolicy);
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_response_set_content_type(response.get(), std::string(served->content_type).c_str());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
    g_bytes_unref(bytes);
}

}

void register_asset_scheme(WebKitWebContext* context, WebKitWebView* main_view, assets::AssetProvider const& provider)
{
    auto* state = new SchemeState { main_view, &provider };
    webkit_web_context_register_uri_scheme(context, "vantrel", handle_request, state, [](gpointer data) { delete static_cast<SchemeState*>(data); });
}

}
