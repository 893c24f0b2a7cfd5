import { useEffect, useState } from 'react';
import { ownPolicyBlocksFrame } from './browserAddress';
import { browserView } from './browserViewCommands';

interface FrameAnswer {
  url: string;
  reloadKey: number;
  allowed: boolean;
}

interface FramedPage {
  embedSrc: string;
  blocked: boolean;
  isLoading: boolean;
  loaded: () => void;
}

/** The page in an inline frame, after asking the backend whether the site allows framing (in the shell). */
export function useFramedPage(currentUrl: string, reloadKey: number, inShell: boolean): FramedPage {
  const [answer, setAnswer] = useState<FrameAnswer | null>(null);
  const [loadedFrame, setLoadedFrame] = useState<string | null>(null);
  const policyBlocked = ownPolicyBlocksFrame(currentUrl);
  const probing = inShell && !policyBlocked;

  useEffect(() => {
    if (!probing) return;
    let replaced = false;
    const settle = (allowed: boolean) => {
      // An answer for an address that was replaced meanwhile is dropped.
      if (!replaced) setAnswer({ url: currentUrl, reloadKey, allowed });
    };
    browserView.canFrame(currentUrl).then(settle, () => settle(true));
    return () => {
      replaced = true;
    };
  }, [currentUrl, reloadKey, probing]);

  const pending = probing && (answer?.url !== currentUrl || answer.reloadKey !== reloadKey);
  const blocked = policyBlocked || (probing && !pending && answer?.allowed === false);
  const embedSrc = blocked || pending ? '' : currentUrl;
  const frame = `${reloadKey}|${embedSrc}`;
  return {
    embedSrc,
    blocked,
    isLoading: inShell && !blocked && (pending || loadedFrame !== frame),
    loaded: () => setLoadedFrame(frame),
  };
}
