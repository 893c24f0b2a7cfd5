#pragma once

// The one script-message handler of the main view: every message of the page enters here.

#include "gui/gobject_ref.h"
#include "ipc/child_views.h"
#include "ipc/dispatcher.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>

namespace vantrel::gui {

class ModuleRouter;
class WebPage;

class IpcBridge {
public:
    // `bootstrap` is the page bootstrap script of the UI's build; the bridge injects it with
    // this launch's token.
    IpcBridge(WebKitUserContentManager* manager, WebKitWebView* main_view, std::shared_ptr<WebPage> page,
        ipc::Dispatcher& dispatcher, ModuleRouter& modules, std::string_view bootstrap);
    ~IpcBridge();
    IpcBridge(IpcBridge const&) = delete;
    IpcBridge& operator=(IpcBridge const&) = delete;

    // Hands the browser commands the window's child web views.
    void serve_child_views(std::shared_ptr<ipc::ChildViews> views) { m_views = std::move(views); }

    // Takes no more messages: the page's handler is gone and nothing reaches the commands.
    void close();

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer self);
    void handle(JSCValue* message, WebKitScriptMessageReply* reply);

    GObjectRef<WebKitUserContentManager> m_manager;
    WebKitWebView* m_view;
    std::shared_ptr<WebPage> m_page;
    std::shared_ptr<ipc::ChildViews> m_views;
    ipc::Dispatcher& m_dispatcher;
    ModuleRouter& m_modules;
    std::string m_token;
    SignalConnection m_messages;
};

}
