import { useState } from 'react';
import type { ProviderId } from '../../../types/aiConversation';

const SITE_ICONS: Record<ProviderId, string> = {
  anthropic: 'https://anthropic.com/favicon.ico',
  openai: 'https://openai.com/favicon.ico',
  openrouter: 'https://openrouter.ai/favicon.ico',
};

/** The provider's site icon, or its badge when the icon cannot load (offline, for one). */
export function ProviderLogo({ provider }: { provider: ProviderId }) {
  const [failed, setFailed] = useState(false);
  if (failed) {
    const openai = provider === 'openai';
    return <span className={`ai-logo-badge ai-logo-badge--${openai ? 'openai' : 'other'}`}>{openai ? 'G' : 'OR'}</span>;
  }
  return <img className="ai-logo" src={SITE_ICONS[provider]} alt="" onError={() => setFailed(true)} />;
}
