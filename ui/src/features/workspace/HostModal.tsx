import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { AuthType, Credentials, Host } from '../../types/records';
import { buildHostFromForm, emptyHostForm, hostFormFrom, isLocalLooking, type HostFormValues } from './hostForm';
import { DialogField, DialogSection, RadioOption } from '../../components/dialogForm';
import { DialogFooter } from '../../components/DialogFooter';
import { HostCredentialsSection } from './HostCredentialsSection';
import { HostEnvironmentSection } from './HostEnvironmentSection';
import type { SetHostField } from './hostFormSection';

export interface HostModalProps {
  isOpen: boolean;
  editingHost: Host | null;
  onClose: () => void;
  /** Stores the host; resolves with a message when it could not. */
  onSave: (host: Host, credentials: Credentials) => Promise<string | null>;
}

const CLOSE_ANIMATION_MS = 160;
const LOCAL_SSH_HINT =
  'Local SSH: install and start an OpenSSH server on this machine (for example the openssh-server package), then set your user name and password below.';

/** The dialog that adds or edits one host and its credentials. */
export function HostModal({ isOpen, editingHost, onClose, onSave }: HostModalProps) {
  const [form, setForm] = useState<HostFormValues>(emptyHostForm);
  const [notice, setNotice] = useState<string | null>(null);
  const [keys, setKeys] = useState<string[]>([]);
  const [closing, setClosing] = useState(false);
  const [saving, setSaving] = useState(false);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [openedFor, setOpenedFor] = useState<{ host: Host | null } | null>(null);

  // Each opening fills the form again: from the host (and, below, its stored credentials), or empty.
  if (isOpen && (openedFor === null || openedFor.host !== editingHost)) {
    setOpenedFor({ host: editingHost });
    setClosing(false);
    setNotice(null);
    setForm(editingHost ? hostFormFrom(editingHost, null) : emptyHostForm());
  } else if (!isOpen && openedFor !== null) {
    setOpenedFor(null);
  }

  useEffect(() => {
    if (!isOpen) return;
    let live = true;
    window.api.util.sshKeys().then((found) => live && setKeys(found ?? []), () => live && setKeys([]));
    if (editingHost) {
      window.api.creds.get(editingHost.id).then(
        (credentials) => live && setForm(hostFormFrom(editingHost, credentials)),
        () => undefined,
      );
    }
    return () => {
      live = false;
    };
  }, [isOpen, editingHost]);

  useEffect(() => () => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
  }, []);

  if (!isOpen) return null;

  const set: SetHostField = (key, value) => setForm((f) => ({ ...f, [key]: value }));
  const textField = (key: 'name' | 'username' | 'defaultPath' | 'tags' | 'startupSnippet', placeholder: string) => (
    <DialogField>
      <input className="form-input" placeholder={placeholder} value={form[key]} onChange={(e) => set(key, e.target.value)} />
    </DialogField>
  );
  const local = isLocalLooking(editingHost?.id ?? null, form.hostname);
  const isLocalShell = form.authType === 'local';

  const close = () => {
    if (closing) return;
    setClosing(true);
    closeTimer.current = setTimeout(onClose, CLOSE_ANIMATION_MS);
  };

  const save = async () => {
    const result = buildHostFromForm(form, editingHost);
    if ('error' in result) {
      setNotice(result.error);
      return;
    }
    setSaving(true);
    const refused = await onSave(result.host, result.credentials).catch((error: unknown) => String(error));
    setSaving(false);
    if (refused) setNotice(refused);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.stopPropagation();
      close();
    }
  };

  return (
    <div
      className={`modal-overlay open${closing ? ' modal-overlay--closing' : ''}`}
      onMouseDown={(event) => event.target === event.currentTarget && close()}
      onKeyDown={onKeyDown}
    >
      <div className="modal modal--host" role="dialog" aria-modal="true" aria-labelledby="host-modal-title">
        <div className="host-modal__header">
          <span className="host-modal__icon" aria-hidden="true" />
          <div>
            <div id="host-modal-title" className="host-modal__title">
              {editingHost ? 'Edit Host' : 'Add Host'}
            </div>
            {editingHost && <div className="host-modal__subtitle">{editingHost.hostname}</div>}
          </div>
        </div>
        <div className="host-modal__body">
          <div className={`notice${notice ? ' error' : ''}`} role={notice ? 'alert' : undefined}>
            {notice}
          </div>
          <DialogSection label="Address">
            <div className="host-modal__row">
              <DialogField>
                <input className="form-input" placeholder="IP or Hostname" autoFocus value={form.hostname} onChange={(e) => set('hostname', e.target.value)} />
              </DialogField>
              {!isLocalShell && (
                <DialogField port>
                  <input className="form-input" placeholder="22" inputMode="numeric" value={form.port} onChange={(e) => set('port', e.target.value)} />
                </DialogField>
              )}
            </div>
            {local && !isLocalShell && <div className="host-modal__hint">{LOCAL_SSH_HINT}</div>}
          </DialogSection>
          <DialogSection label="General">
            {textField('name', 'Label (display name)')}
            {!isLocalShell && textField('username', 'Username')}
            {textField('defaultPath', 'Default path (e.g. /var/www)')}
            {textField('tags', 'Tags (e.g. production, web)')}
            {textField('startupSnippet', 'Startup snippet (e.g. tmux attach)')}
          </DialogSection>
          {local && (
            <DialogSection label="Connection">
              <div className="radio-group">
                <RadioOption<AuthType> name="host-connection" value="local" current={isLocalShell} label="Local Shell" onPick={(v) => set('authType', v)} />
                <RadioOption<AuthType> name="host-connection" value="password" current={!isLocalShell} label="SSH" onPick={(v) => set('authType', v)} />
              </div>
            </DialogSection>
          )}
          {!isLocalShell && <HostCredentialsSection form={form} set={set} keys={keys} local={local} />}
          <HostEnvironmentSection form={form} set={set} />
        </div>
        <DialogFooter className="host-modal__footer" onCancel={close} confirmLabel="Save" confirmDisabled={saving} onConfirm={() => void save()} />
      </div>
    </div>
  );
}

