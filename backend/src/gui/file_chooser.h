#pragma once

// The shell's file chooser ("plugin:dialog|open"): a GTK file chooser owned by the main
// window. It answers when the user has chosen, while the main loop keeps running.

#include "base/result.h"
#include "base/json.h"

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::gui {

struct FileFilter {
    std::string name;
    // Without the dot: "vtplugin". Matched in any case.
    std::vector<std::string> extensions;
};

struct OpenDialogOptions {
    std::optional<std::string> title;
    std::vector<FileFilter> filters;
    bool multiple = false;
    bool directory = false;
};

// The options of a call: {title?, filters?: [{name, extensions}], multiple?, directory?}.
Result<OpenDialogOptions> open_dialog_options(Json const& args);

// A glob that matches names ending in ".<extension>" in any case: "*.[vV][tT]...".
std::string extension_pattern(std::string const& extension);

// Shows the chooser; `done` gets the chosen path (an array of paths with `multiple`), or null
// when the user cancelled.
void choose_files(GtkWindow* parent, OpenDialogOptions const& options, std::function<void(Json)> done);

}
