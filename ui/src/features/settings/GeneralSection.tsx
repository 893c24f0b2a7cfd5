import { useState } from 'react';
import { useAppRegistry } from '../../components/appRegistry';
import { SectionLabel } from '../../components/SectionLabel';
import { BROWSER_DEFAULT_FALLBACK, readBrowserDefaultUrl, writeBrowserDefaultUrl } from '../browser';
import { useFlag } from './useFlag';
import { CheckIcon } from './settingsIcons';

const SAVED_FEEDBACK_MS = 1800;
const FALLBACK_SHOWN = BROWSER_DEFAULT_FALLBACK.replace(/^https?:\/\//, '');

function BrowserDefaultUrl() {
  const [text, setText] = useState(readBrowserDefaultUrl);
  const [saved, showSaved] = useFlag(SAVED_FEEDBACK_MS);

  // The field shows what was kept: the normalised address, or the previous one when refused.
  const save = () => {
    writeBrowserDefaultUrl(text);
    setText(readBrowserDefaultUrl());
    showSaved();
  };
  const reset = () => {
    writeBrowserDefaultUrl('');
    setText(readBrowserDefaultUrl());
  };

  return (
    <div className="settings-v2__surface">
      <div>
        <div className="settings-v2__card-title">Default URL</div>
        <p className="settings-v2__card-subtitle">Loaded when you open a new Browser tab. Leave blank to use {FALLBACK_SHOWN}.</p>
      </div>
      <div className="settings-v2__inline-form">
        <input
          className="settings-v2__input"
          aria-label="Default browser URL"
          placeholder={BROWSER_DEFAULT_FALLBACK}
          spellCheck={false}
          autoComplete="off"
          value={text}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') save();
          }}
        />
        <button type="button" className="settings-v2__teal-button" onClick={save}>
          <CheckIcon />
          {saved ? 'Saved' : 'Save'}
        </button>
        <button type="button" className="settings-v2__ghost-button" title="Reset to default" onClick={reset}>
          Reset
        </button>
      </div>
    </div>
  );
}

/** The settings tab "General": the update card (when the update flow is part of the app) and the browser's default address. */
export function GeneralSection() {
  const UpdateCard = useAppRegistry().settingsUpdateCard;
  return (
    <>
      {UpdateCard && (
        <section className="settings-v2__section">
          <SectionLabel>Software Updates</SectionLabel>
          <div className="settings-v2__surface">
            <UpdateCard />
          </div>
        </section>
      )}
      <section className="settings-v2__section">
        <SectionLabel>Browser</SectionLabel>
        <BrowserDefaultUrl />
      </section>
    </>
  );
}
