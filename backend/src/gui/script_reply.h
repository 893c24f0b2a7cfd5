#pragma once

#include "gui/gobject_ref.h"
#include "ipc/dispatcher.h"

#include <webkit2/webkit2.h>

namespace vantrel::gui {

// The page's promise for one script message. It may be answered from any thread: the answer
// hops to the main loop, where WebKit wants it. An answer that never comes (a fault) still
// rejects the promise when the reply is destroyed.
class ScriptReply final : public ipc::Reply {
public:
    ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context);
    ~ScriptReply() override;

    void resolve(Json value) override;
    void reject(std::string message) override;

private:
    struct Answer;
    void answer(bool resolved, Json value, std::string error);

    WebKitScriptMessageReply* m_reply;
    GObjectRef<JSCContext> m_context;
    bool m_answered { false };
};

}
