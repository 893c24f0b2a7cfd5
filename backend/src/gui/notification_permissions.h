#pragma once

// Desktop notifications: our own page in the main view may show them; nothing else may ask.
// A shown notification goes to the desktop's notification service over D-Bus (WebKit's own).

#include <webkit2/webkit2.h>

namespace vantrel::gui {

// Our origin holds the permission from the start of every web process of the main context, so
// the page never has to ask; every request that still arrives comes from another origin.
void grant_notifications_to_own_origin(WebKitWebContext* context);

// Refuses the view's notification permission requests; other requests keep WebKit's handling.
void refuse_notification_requests(WebKitWebView* view);

}
