#include "gui/file_drop.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace vantrel::gui {

namespace {

// The local paths of a text/uri-list: file URIs only, in their order; others are skipped.
std::vector<std::string> local_paths_of_uris(char const* const* uris)
{
    std::vector<std::string> paths;
    for (; uris && *uris; ++uris) {
        gchar* path = g_filename_from_uri(*uris, nullptr, nullptr);
        if (!path)
            continue;
        paths.emplace_back(path);
        g_free(path);
    }
    return paths;
}

struct FileDrop {
    std::weak_ptr<ipc::PageLink> page;
    store::DroppedFiles& dropped;
};

// Runs before the view's own handler, which still takes the drop as usual.
void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer self)
{
    gchar** uris = gtk_selection_data_get_uris(data);
    if (!uris)
        return;
    // Sent even without local files, so that the page never keeps the paths of an earlier drag.
    auto paths = local_paths_of_uris(uris);
    g_strfreev(uris);
    auto* drop = static_cast<FileDrop*>(self);
    if (auto page = drop->page.lock()) {
        drop->dropped.hand_out(paths);
        page->emit("window:fileDrop", Json { { "paths", std::move(paths) } });
    }
}

}

void install_file_drop(WebKitWebView* view, std::weak_ptr<ipc::PageLink> page, store::DroppedFiles& dropped)
{
    g_signal_connect_data(view, "drag-data-received", G_CALLBACK(on_drag_data_received), new FileDrop { std::move(page), dropped },
        +[](gpointer self, GClosure*) { delete static_cast<FileDrop*>(self); }, GConnectFlags {});
}

}
