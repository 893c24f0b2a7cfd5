/*
 * Builds the two scripts that connect the page to the shell. The first defines the frozen IPC
 * object through which the page invokes commands and the shell delivers channel messages and
 * events. The second turns certain link clicks into an opener command, and needs that object by
 * the time of the first such click.
 */
#include "gui/page_scripts.h"

namespace vantrel::gui {

// The token is pasted into a JavaScript string literal as it is, so it must contain no quote,
// backslash or line break.
std::string ipc_bootstrap_script(std::string const& token)
{
    // Each message is [token, command, arguments as JSON text], with missing arguments sent as {}.
    // Channel ids start at 1, which leaves 0 free for the shell to mark event batches. A handler
    // is stored before the shell is told to listen, so an early event finds it, and "unlisten" is
    // sent only when an event's last handler goes. Messages for a closed channel count as taken,
    // so they hold nothing back. Events loop over a copy of the set, because a handler may remove
    // itself.
    return R"JS((() => {
  if (window.top !== window || window.__VANTREL_IPC__) return;
  const post = window.webkit.messageHandlers.ipc;
  const token = ")JS" + token + R"JS(";
  const channels = new Map();
  const listeners = new Map();
  let nextChannel = 1;
  const send = (command, args) => post.postMessage([token, String(command), JSON.stringify(args === undefined ? {} : args)]);
  const errorText = (e) => (e && typeof e === "object" && "message" in e) ? String(e.message) : String(e);
  const ipc = {
    invoke(command, args) {
      return send(command, args).then((value) => value, (e) => Promise.reject(errorText(e)));
    },
    channel(onMessage) {
      const id = nextChannel++;
      channels.set(id, onMessage);
      return { __channel__: id };
    },
    closeChannel(ref) {
      if (ref && typeof ref.__channel__ === "number") channels.delete(ref.__channel__);
    },
    async listen(event, handler) {
      const name = String(event);
      let set = listeners.get(name);
      if (!set) { set = new Set(); listeners.set(name, set); }
      set.add(handler);
      await ipc.invoke("plugin:event|listen", { event: name });
      return () => {
        set.delete(handler);
        if (set.size === 0) {
          listeners.delete(name);
          ipc.invoke("plugin:event|unlisten", { event: name }).catch(() => {});
        }
      };
    },
    // Called by the shell: a batch of channel messages, in order. The promise it returns holds
    // the next batch back until every handler has taken its message.
    __deliver(id, texts, json) {
      const onMessage = channels.get(id);
      if (!onMessage) return true;
      const waits = [];
      for (const text of Object.values(texts)) {
        try {
          const result = onMessage(json ? JSON.parse(text) : text);
          if (result && typeof result.then === "function") waits.push(result.catch(() => {}));
        } catch (e) { console.error("channel handler failed", e); }
      }
      return waits.length ? Promise.all(waits).then(() => true) : true;
    },
    __event(names, payloads) {
      for (const i of Object.keys(names)) {
        const set = listeners.get(names[i]);
        if (!set) continue;
        const payload = JSON.parse(payloads[i]);
        for (const handler of [...set]) {
          try { handler(payload); } catch (e) { console.error("event handler failed", e); }
        }
      }
      return true;
    },
  };
  Object.freeze(ipc);
  Object.defineProperty(window, "__VANTREL_IPC__", { value: ipc, writable: false, configurable: false, enumerable: false });
})();)JS";
}

std::string link_interception_script()
{
    // The default action is cancelled only after the address has parsed and its scheme is listed,
    // so other links keep the web view's behaviour. A click the page has already handled is left
    // alone.
    return R"JS((() => {
  if (window.top !== window) return;
  const schemes = ["http:", "https:", "mailto:", "tel:"];
  document.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.target && event.target.closest ? event.target.closest("a[href]") : null;
    if (!anchor) return;
    if (!(anchor.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    let url;
    try { url = new URL(anchor.href, window.location.href); } catch { return; }
    if (!schemes.includes(url.protocol)) return;
    event.preventDefault();
    window.__VANTREL_IPC__.invoke("plugin:opener|open_url", { url: url.href }).catch(() => {});
  });
})();)JS";
}

}
