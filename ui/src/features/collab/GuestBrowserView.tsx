import { useState } from 'react';
import { guestAddress } from './panelRules';
import { useCollabStore } from './useCollabStore';

/** The shared browser pane as a guest sees it: it follows every address of the stream, and moves it too. */
export function GuestBrowserView({ stream }: { stream: string }) {
  const url = useCollabStore((s) => s.browserUrlByStream[stream] ?? '');
  const [text, setText] = useState(url);
  const [seen, setSeen] = useState(url);
  if (url !== seen) {
    setSeen(url);
    setText(url);
  }
  const submit = () => {
    const address = guestAddress(text);
    if (!address) return;
    setText(address);
    useCollabStore.getState().broadcastBrowserUrlAsGuest(stream, address);
  };
  return (
    <div className="browser-panel">
      <form
        className="browser-panel__toolbar"
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <input className="browser-panel__address" aria-label="Browser URL" placeholder="https://example.com" value={text} onChange={(event) => setText(event.target.value)} />
        <button type="submit" className="browser-panel__go">
          Go
        </button>
      </form>
      <div className="browser-panel__viewport">
        {url ? (
          <iframe className="browser-panel__frame" title="Shared browser" src={url} referrerPolicy="no-referrer" sandbox="allow-scripts allow-forms allow-same-origin" />
        ) : (
          <div className="browser-panel__empty">Enter a URL or wait for host to navigate</div>
        )}
      </div>
    </div>
  );
}
