/*
 * Settles notification permissions through two WebKit signals: one hands the context a list
 * holding just our origin, the other denies each notification request that reaches the view.
 */
#include "gui/notification_permissions.h"

namespace vantrel::gui {

namespace {

constexpr char const* kOwnOrigin = "vantrel://localhost/";

void on_initialize_notification_permissions(WebKitWebContext* context, gpointer)
{
    WebKitSecurityOrigin* own = webkit_security_origin_new_for_uri(kOwnOrigin);
    // A one-element list on the stack, which lives only as long as this call; our own reference to
    // the origin is dropped right after.
    GList allowed {};
    allowed.data = own;
    webkit_web_context_initialize_notification_permissions(context, &allowed, nullptr);
    webkit_security_origin_unref(own);
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer)
{
    // FALSE lets the signal go on to its other handlers.
    if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
        return FALSE;
    webkit_permission_request_deny(request);
    return TRUE;
}

}

void grant_notifications_to_own_origin(WebKitWebContext* context)
{
    g_signal_connect(context, "initialize-notification-permissions", G_CALLBACK(on_initialize_notification_permissions), nullptr);
}

void refuse_notification_requests(WebKitWebView* view)
{
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
}

}
