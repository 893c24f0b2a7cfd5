#pragma once

// Local paths of files dragged from the desktop onto the main view. The page's File objects
// carry no path, so the window hands the paths to the page itself, as the event
// "window:fileDrop" with {paths} (empty when the drag holds no local files). It comes when the
// drag's data reaches the view, which is before the page sees the drop. The paths handed out are
// kept in `dropped`: the page may read those files back.

#include "ipc/channel.h"
#include "store/dropped_files.h"

#include <webkit2/webkit2.h>

#include <memory>

namespace vantrel::gui {

void install_file_drop(WebKitWebView* view, std::weak_ptr<ipc::PageLink> page, store::DroppedFiles& dropped);

}
