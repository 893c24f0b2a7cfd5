// The reference for start-up figures: one GTK window with one web view showing a small page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
        "<!doctype html><html><body style=\"margin:0;background:#202830;color:#e8e8e8;font:16px sans-serif\">"
        "<p style=\"padding:24px\">minimal page</p></body></html>",
        "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
