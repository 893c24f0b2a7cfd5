/*
 * Turns the JSON arguments of an open call into checked options and shows a native GTK file
 * chooser from them. The chooser runs without blocking: its state waits on the heap until the
 * response signal, which frees it and passes the result to the callback. A cancelled choice and a
 * missing path both become JSON null.
 */
#include "gui/file_chooser.h"

#include "gui/gobject_ref.h"

#include <cctype>
#include <memory>

namespace vantrel::gui {

namespace {

// Returns false for a value of the wrong type, not for a false flag. A missing or null key leaves
// `out` as it was, so the caller's default stands.
bool optional_flag(Json const& args, char const* name, bool& out)
{
    auto it = args.find(name);
    if (it == args.end() || it->is_null())
        return true;
    if (!it->is_boolean())
        return false;
    out = it->get<bool>();
    return true;
}

// What must outlive choose_files while the user decides. It holds the reference to the chooser,
// which would otherwise end with that call, and is handed to the signal as a raw pointer.
struct Pending {
    GObjectRef<GtkFileChooserNative> chooser;
    bool multiple;
    std::function<void(Json)> done;
};

Json chosen(GtkFileChooser* chooser, bool multiple)
{
    if (!multiple) {
        // Null when the choice has no local path; the caller then sees the same answer as for a
        // cancel.
        gchar* path = gtk_file_chooser_get_filename(chooser);
        if (!path)
            return Json();
        Json value = std::string(path);
        g_free(path);
        return value;
    }
    Json paths = Json::array();
    GSList* list = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = list; item; item = item->next)
        paths.push_back(std::string(static_cast<char const*>(item->data)));
    // GTK hands over both the list and its strings, so both are freed here, after the strings were
    // copied into the JSON array.
    g_slist_free_full(list, g_free);
    return paths;
}

void on_response(GtkNativeDialog*, gint response, gpointer data)
{
    // Takes back the object that choose_files released to the signal, so it is freed at the end of
    // this call.
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    Json value = response == GTK_RESPONSE_ACCEPT ? chosen(GTK_FILE_CHOOSER(pending->chooser.get()), pending->multiple) : Json();
    // The value is read out before this, and our reference goes before `done` runs. GLib holds its
    // own reference to the chooser until the signal emission ends.
    pending->chooser.reset();
    pending->done(std::move(value));
}

}

Result<OpenDialogOptions> open_dialog_options(Json const& args)
{
    OpenDialogOptions options;
    if (auto it = args.find("title"); it != args.end() && !it->is_null()) {
        if (!it->is_string())
            return fail("invalid type: `title` must be a string");
        options.title = it->get<std::string>();
    }
    if (!optional_flag(args, "multiple", options.multiple) || !optional_flag(args, "directory", options.directory))
        return fail("invalid type: `multiple` and `directory` must be booleans");
    if (auto it = args.find("filters"); it != args.end() && !it->is_null()) {
        if (!it->is_array())
            return fail("invalid type: `filters` must be an array");
        for (Json const& entry : *it) {
            auto name = entry.find("name");
            auto extensions = entry.find("extensions");
            // The object test stands first, so that an entry of another type is refused before the
            // lookup results are examined.
            if (!entry.is_object() || name == entry.end() || !name->is_string() || extensions == entry.end() || !extensions->is_array())
                return fail("invalid type: a filter is {name, extensions}");
            FileFilter filter { name->get<std::string>(), {} };
            for (Json const& extension : *extensions) {
                if (!extension.is_string())
                    return fail("invalid type: an extension must be a string");
                filter.extensions.push_back(extension.get<std::string>());
            }
            options.filters.push_back(std::move(filter));
        }
    }
    return options;
}

// Letters become a two-case set and other characters are copied: "mp3" gives "*.[mM][pP]3", and
// "tar.gz" gives "*.[tT][aA][rR].[gG][zZ]". The loop reads unsigned char because std::isalpha is
// undefined for negative values, which bytes of UTF-8 text can be in a plain char.
std::string extension_pattern(std::string const& extension)
{
    std::string pattern = "*.";
    for (unsigned char c : extension) {
        if (std::isalpha(c)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(c));
            pattern += static_cast<char>(std::toupper(c));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            // A glob character in an extension stands for itself.
            pattern += '[';
            pattern += static_cast<char>(c);
            pattern += ']';
        } else {
            pattern += static_cast<char>(c);
        }
    }
    return pattern;
}

void choose_files(GtkWindow* parent, OpenDialogOptions const& options, std::function<void(Json)> done)
{
    auto const action = options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    char const* title = options.title ? options.title->c_str() : (options.directory ? "Open Folder" : "Open File");
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title, parent, action, "_Open", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.multiple);
    for (FileFilter const& entry : options.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, entry.name.c_str());
        // A lone "*" means any file and is passed on unchanged. Through extension_pattern it would
        // become "*.[*]", which matches just names that end in a literal ".*".
        for (std::string const& extension : entry.extensions)
            gtk_file_filter_add_pattern(filter, extension == "*" ? "*" : extension_pattern(extension).c_str());
        // A new filter has a floating reference, which the chooser takes over, so there is nothing
        // to release here.
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    }
    // The native chooser is not a widget and its constructor returns a reference we own, hence
    // adopt and not sink.
    auto* pending = new Pending { GObjectRef<GtkFileChooserNative>::adopt(chooser), options.multiple, std::move(done) };
    g_signal_connect(chooser, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}
