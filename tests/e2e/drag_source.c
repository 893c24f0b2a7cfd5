/* A desktop drag source for the end-to-end tests: a window at the given place whose whole area
 * drags the given files as text/uri-list, as a file manager does. Prints "ready" once shown and
 * "ended" once a drag is over (its data handed over, or the drag refused). */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static char** uris;

static void on_data_get(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info, guint time, gpointer user)
{
    (void)widget, (void)context, (void)info, (void)time, (void)user;
    gtk_selection_data_set_uris(data, uris);
}

static gboolean on_mapped(GtkWidget* widget, GdkEvent* event, gpointer user)
{
    (void)widget, (void)event, (void)user;
    printf("ready\n");
    fflush(stdout);
    return FALSE;
}

static void on_drag_end(GtkWidget* widget, GdkDragContext* context, gpointer user)
{
    (void)widget, (void)context, (void)user;
    printf("ended\n");
    fflush(stdout);
}

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    if (argc < 4)
        return 2;
    int x = atoi(argv[1]), y = atoi(argv[2]);
    uris = g_new0(char*, argc - 2);
    for (int i = 3; i < argc; ++i)
        uris[i - 3] = g_filename_to_uri(argv[i], NULL, NULL);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    gtk_window_move(GTK_WINDOW(window), x, y);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag me"));
    gtk_container_add(GTK_CONTAINER(window), box);
    GtkTargetEntry target = { "text/uri-list", 0, 0 };
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), NULL);
    g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), NULL);
    g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
