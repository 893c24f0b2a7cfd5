/*
 * Answers a script message exactly once, from whichever call comes first: resolve, reject or the
 * destructor. The answer is packed with the WebKit reply and the JavaScript context into a heap
 * object, which the main context dispatches and then destroys. Later calls do nothing.
 */
#include "gui/script_reply.h"

#include "gui/js_value.h"

namespace vantrel::gui {

// Carries the answer to the main loop. It takes over the reference to the WebKit reply, which the
// destroy callback gives back.
struct ScriptReply::Answer {
    WebKitScriptMessageReply* reply;
    GObjectRef<JSCContext> context;
    bool resolved;
    Json value;
    std::string error;
};

ScriptReply::ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : m_reply(webkit_script_message_reply_ref(reply))
    , m_context(GObjectRef<JSCContext>::share(context))
{
}

ScriptReply::~ScriptReply()
{
    // Without this the page's promise would stay pending if a command dropped its reply.
    if (!m_answered)
        answer(false, nullptr, "internal error: the command ended without a reply");
}

void ScriptReply::resolve(Json value)
{
    answer(true, std::move(value), {});
}

void ScriptReply::reject(std::string message)
{
    answer(false, nullptr, std::move(message));
}

void ScriptReply::answer(bool resolved, Json value, std::string error)
{
    if (m_answered)
        return;
    m_answered = true;
    auto* pending = new Answer { m_reply, std::move(m_context), resolved, std::move(value), std::move(error) };
    m_reply = nullptr;
    // The callback runs at once if the caller already owns the default main context, otherwise in
    // a later turn of the loop. The second callback frees the answer after the first has run.
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* answer = static_cast<Answer*>(data);
            if (answer->resolved) {
                // The value is built here and not by the answering thread, so the context is used
                // where WebKit's own JavaScript runs.
                auto value = GObjectRef<JSCValue>::adopt(js_value_of(answer->context.get(), answer->value));
                webkit_script_message_reply_return_value(answer->reply, value.get());
            } else {
                webkit_script_message_reply_return_error_message(answer->reply, answer->error.c_str());
            }
            return G_SOURCE_REMOVE;
        },
        pending,
        [](gpointer data) {
            auto* answer = static_cast<Answer*>(data);
            webkit_script_message_reply_unref(answer->reply);
            delete answer;
        });
}

}
