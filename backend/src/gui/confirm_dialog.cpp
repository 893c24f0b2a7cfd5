/*
 * Puts a yes-or-no question to the user in a modal GTK dialog without blocking the caller. The
 * handler reads the arguments into a Question, shows the dialog and returns; the reply waits in a
 * heap object that belongs to the signal's closure. The response callback answers from the chosen
 * button, and the closure's cleanup answers false if nothing did before.
 */
#include "gui/confirm_dialog.h"

#include "base/version.h"
#include "gui/module_router.h"

#include <memory>
#include <string>
#include <utility>

namespace vantrel::gui {

namespace {

struct Question {
    std::string message;
    std::string title;
    GtkMessageType type;
    std::string ok_label;
    std::string cancel_label;
};

// A missing or null argument gives the fallback; another value goes through text_argument, as a
// required one does.
std::string optional_text(Json const& args, char const* name, std::string fallback)
{
    if (!args.contains(name) || args[name].is_null())
        return fallback;
    return text_argument(args, name);
}

GtkMessageType message_type(std::string const& kind)
{
    if (kind == "warning")
        return GTK_MESSAGE_WARNING;
    if (kind == "error")
        return GTK_MESSAGE_ERROR;
    return GTK_MESSAGE_INFO;
}

Question read_question(Json const& args)
{
    return Question {
        text_argument(args, "message"),
        optional_text(args, "title", kProductName),
        message_type(optional_text(args, "kind", "info")),
        optional_text(args, "okLabel", "Yes"),
        optional_text(args, "cancelLabel", "No"),
    };
}

// Lives as long as the dialog's response handler; a dialog that goes unanswered (its owner
// closed) answers false.
struct PendingAnswer {
    std::shared_ptr<ipc::Reply> reply;
    bool answered { false };

    void answer(bool value)
    {
        // Pressing OK answers true, then destroying the dialog drops the closure, whose cleanup
        // calls answer(false). The flag makes that second call return before it reaches the reply.
        if (std::exchange(answered, true))
            return;
        reply->resolve(Json(value));
    }
};

void ask(GtkWindow* owner, Question const& question, std::shared_ptr<ipc::Reply> reply)
{
    // The message is passed through "%s" because GTK takes this argument as a printf format: a "%"
    // in the text must stay a plain character.
    GtkWidget* dialog = gtk_message_dialog_new(owner, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        question.type, GTK_BUTTONS_NONE, "%s", question.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), question.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), question.ok_label.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    g_signal_connect_data(dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
        static_cast<PendingAnswer*>(data)->answer(response == GTK_RESPONSE_OK);
        gtk_widget_destroy(GTK_WIDGET(dialog));
    }), new PendingAnswer { std::move(reply) }, +[](gpointer data, GClosure*) {
        auto* pending = static_cast<PendingAnswer*>(data);
        pending->answer(false);
        delete pending;
    }, GConnectFlags(0));
    gtk_widget_show(dialog);
}

}

void add_confirm_dialog(ModuleRouter& router, GtkWindow* owner)
{
    router.add_deferred("dialog", "ask", [owner](Json const& args, std::shared_ptr<ipc::Reply> reply) {
        ask(owner, read_question(args), std::move(reply));
    });
}

}
