import type { FormEvent, ReactNode } from 'react';

export interface AddressBarProps {
  urlInput: string;
  onInput: (text: string) => void;
  onLeave: () => void;
  onSubmit: () => void;
}

/** The address field with the mode's buttons, and the loading bar under it. */
export function BrowserAddressBar({ urlInput, onInput, onLeave, onSubmit, buttons, isLoading }: AddressBarProps & { buttons: ReactNode; isLoading: boolean }) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSubmit();
  };
  return (
    <>
      <form className="browser-panel__toolbar" onSubmit={submit}>
        {buttons}
        <input
          className="browser-panel__address"
          aria-label="Browser URL"
          placeholder="https://example.com"
          autoComplete="off"
          spellCheck={false}
          value={urlInput}
          onChange={(event) => onInput(event.target.value)}
          onFocus={(event) => event.target.select()}
          onBlur={onLeave}
        />
        <button type="submit" className="browser-panel__go">
          Go
        </button>
      </form>
      {isLoading && <div className="browser-panel__loading" role="progressbar" aria-label="Loading" />}
    </>
  );
}
