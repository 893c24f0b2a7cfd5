// The native question dialog of "plugin:dialog|ask" in a real GTK main loop.
#include "gui/confirm_dialog.h"
#include "gui/module_router.h"
#include "support/call_command.h"
#include "support/gui/live_page.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

using namespace vantrel;
using vantrel::testing::Outcome;
using vantrel::testing::PromiseReply;

namespace {

// Everything runs on the test's own thread without gtk_main. GTK events are handled just when a
// test turns the main context, which lets it look at the dialog between two steps.
class ConfirmDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip leaves SetUp here with owner still null; TearDown runs all the same and
        // therefore checks it.
        if (!vantrel::testing::LivePage::display_available())
            GTEST_SKIP() << "needs a display";
        owner = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_widget_show(GTK_WIDGET(owner));
        // The handler is given its owner at registration, so the window has to exist by now.
        gui::add_confirm_dialog(router, owner);
    }
    void TearDown() override
    {
        if (owner)
            gtk_widget_destroy(GTK_WIDGET(owner));
    }

    std::future<Outcome> ask(Json const& args)
    {
        // The future is taken before the promise moves into the reply. The tests look for the
        // dialog as soon as this returns, so the handler must open it within the call and not in a
        // later turn of the loop.
        std::promise<Outcome> promise;
        auto future = promise.get_future();
        router.handle("plugin:dialog|ask", args.dump(), std::make_unique<PromiseReply>(std::move(promise)));
        return future;
    }

    // The open message dialog owned by the window.
    GtkDialog* open_dialog()
    {
        // Other top-level windows, hidden dialogs and dialogs of another owner do not count; null
        // means that no question is open. Only the list itself is freed, as the windows in it
        // still belong to GTK.
        GtkDialog* found = nullptr;
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item; item = item->next)
            if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)) && gtk_window_get_transient_for(GTK_WINDOW(item->data)) == owner)
                found = GTK_DIALOG(item->data);
        g_list_free(windows);
        return found;
    }

    // Finds the button by its response and not by its position, so the check holds in whatever
    // order the buttons are laid out.
    static std::string button_label(GtkDialog* dialog, GtkResponseType response)
    {
        return gtk_button_get_label(GTK_BUTTON(gtk_dialog_get_widget_for_response(dialog, response)));
    }

    // Runs the main loop (bounded) until the reply has come.
    static bool spin_until_ready(std::future<Outcome>& reply)
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The iteration must not block: with no event pending, a blocking one might not return to
        // look at the deadline.
        while (reply.wait_for(std::chrono::seconds(0)) != std::future_status::ready && std::chrono::steady_clock::now() < deadline)
            g_main_context_iteration(nullptr, FALSE);
        return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    // Declared before the router, which is constructed with it, and so destroyed after it.
    PermissionAuthority permissions { build_permission_authority() };
    gui::ModuleRouter router { permissions, nullptr };
    GtkWindow* owner { nullptr };
};

TEST_F(ConfirmDialogTest, AsksModallyAndAnswersWhenTheUserDoes)
{
    // The rows also cover the defaults: without a title the dialog is called "Vantrel", and
    // without labels the buttons read "Yes" and "No". Closing the dialog arrives as
    // GTK_RESPONSE_DELETE_EVENT and counts as no.
    struct Case {
        char const* name;
        Json args;
        char const* title;
        char const* ok_label;
        char const* cancel_label;
        int response;
        bool answer;
    } const cases[] = {
        { "ok", { { "message", "Install 1.2.0?" }, { "title", "Vantrel" }, { "kind", "info" }, { "okLabel", "Install" }, { "cancelLabel", "Later" } }, "Vantrel", "Install", "Later", GTK_RESPONSE_OK, true },
        { "cancel", { { "message", "Install 1.2.0?" }, { "kind", "warning" } }, "Vantrel", "Yes", "No", GTK_RESPONSE_CANCEL, false },
        { "closed", { { "message", "Install 1.2.0?" }, { "title", "Update" } }, "Update", "Yes", "No", GTK_RESPONSE_DELETE_EVENT, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = ask(c.args);
        GtkDialog* dialog = open_dialog();
        ASSERT_NE(dialog, nullptr);
        // The loop keeps running while the question is open: no answer yet.
        g_main_context_iteration(nullptr, FALSE);
        EXPECT_NE(reply.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), c.title);
        EXPECT_EQ(button_label(dialog, GTK_RESPONSE_OK), c.ok_label);
        EXPECT_EQ(button_label(dialog, GTK_RESPONSE_CANCEL), c.cancel_label);
        // g_object_get hands out a copy of the string, which the caller has to free.
        gchar* text = nullptr;
        g_object_get(dialog, "text", &text, nullptr);
        EXPECT_STREQ(text, "Install 1.2.0?");
        g_free(text);

        // Emits the response signal, as a press of the button would.
        gtk_dialog_response(dialog, c.response);
        ASSERT_TRUE(spin_until_ready(reply));
        auto outcome = reply.get();
        ASSERT_TRUE(outcome.resolved) << outcome.error;
        EXPECT_EQ(outcome.value, Json(c.answer));
        // An answered dialog must be gone, or the next row would find this one in place of its
        // own.
        EXPECT_EQ(open_dialog(), nullptr);
    }
}

TEST_F(ConfirmDialogTest, AnUnansweredQuestionAnswersNoWhenItsWindowGoes)
{
    auto reply = ask({ { "message", "Install?" } });
    ASSERT_NE(open_dialog(), nullptr);
    // The question goes with its owner, and the waiting page still has to get an answer.
    gtk_widget_destroy(GTK_WIDGET(owner));
    // Keeps TearDown from destroying the same window a second time.
    owner = nullptr;
    ASSERT_TRUE(spin_until_ready(reply));
    EXPECT_EQ(reply.get().value, Json(false));
}

TEST_F(ConfirmDialogTest, RefusesAQuestionWithoutAMessage)
{
    // The refusal comes through the same reply as an answer would, and no dialog may have been
    // opened for it.
    auto reply = ask(Json::object());
    ASSERT_TRUE(spin_until_ready(reply));
    auto outcome = reply.get();
    EXPECT_FALSE(outcome.resolved);
    EXPECT_EQ(outcome.error, "invalid args for command `plugin:dialog|ask`: missing field `message`");
    EXPECT_EQ(open_dialog(), nullptr);
}

}
