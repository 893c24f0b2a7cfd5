#pragma once

// The one script-message handler of the main view: every message of the page enters here.

#include "ipc/dispatcher.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace vantrel::gui {

class ModuleCommands;
class WebPage;

class IpcBridge {
public:
    IpcBridge(WebKitUserContentManager* manager, WebKitWebView* main_view, std::shared_ptr<WebPage> page,
        ipc::Dispatcher& dispatcher, ModuleCommands& modules);
    ~IpcBridge();

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer self);
    void handle(JSCValue* message, WebKitScriptMessageReply* reply);

    WebKitUserContentManager* m_manager;
    WebKitWebView* m_view;
    std::shared_ptr<WebPage> m_page;
    ipc::Dispatcher& m_dispatcher;
    ModuleCommands& m_modules;
    std::string m_token;
    gulong m_handler { 0 };
};

}
