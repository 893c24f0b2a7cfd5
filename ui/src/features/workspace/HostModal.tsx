import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import type { AuthType, Credentials, Host } from '../../types/records';
import { buildHostFromForm, emptyHostForm, hostFormFrom, isLocalLooking, type HostFormValues } from './hostForm';
import { DialogFooter } from '../../components/DialogFooter';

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

function Field({ port, children }: { port?: boolean; children: ReactNode }) {
  return <label className={`host-modal__field${port ? ' host-modal__field--port' : ''}`}>{children}</label>;
}

function Section({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="host-modal__section">
      <div className="host-modal__section-label">{label}</div>
      {children}
    </div>
  );
}

function Radio<T extends string>({ name, value, current, label, onPick }: { name: string; value: T; current: boolean; label: string; onPick: (v: T) => void }) {
  return (
    <label className={`radio-opt${current ? ' is-checked' : ''}`}>
      <input type="radio" name={name} checked={current} onChange={() => onPick(value)} />
      <span>{label}</span>
    </label>
  );
}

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

  const set = <K extends keyof HostFormValues>(key: K, value: HostFormValues[K]) => setForm((f) => ({ ...f, [key]: value }));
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

  const updateEnv = (index: number, field: 'key' | 'value', value: string) =>
    set('environmentVariables', form.environmentVariables.map((row, i) => (i === index ? { ...row, [field]: value } : row)));

  const toggleAgent = () => set('agentForwarding', !form.agentForwarding);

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
          <Section label="Address">
            <div className="host-modal__row">
              <Field>
                <input className="form-input" placeholder="IP or Hostname" autoFocus value={form.hostname} onChange={(e) => set('hostname', e.target.value)} />
              </Field>
              {!isLocalShell && (
                <Field port>
                  <input className="form-input" placeholder="22" inputMode="numeric" value={form.port} onChange={(e) => set('port', e.target.value)} />
                </Field>
              )}
            </div>
            {local && !isLocalShell && <div className="host-modal__hint">{LOCAL_SSH_HINT}</div>}
          </Section>
          <Section label="General">
            <Field>
              <input className="form-input" placeholder="Label (display name)" value={form.name} onChange={(e) => set('name', e.target.value)} />
            </Field>
            {!isLocalShell && (
              <Field>
                <input className="form-input" placeholder="Username" value={form.username} onChange={(e) => set('username', e.target.value)} />
              </Field>
            )}
            <Field>
              <input className="form-input" placeholder="Default path (e.g. /var/www)" value={form.defaultPath} onChange={(e) => set('defaultPath', e.target.value)} />
            </Field>
            <Field>
              <input className="form-input" placeholder="Tags (e.g. production, web)" value={form.tags} onChange={(e) => set('tags', e.target.value)} />
            </Field>
            <Field>
              <input className="form-input" placeholder="Startup snippet (e.g. tmux attach)" value={form.startupSnippet} onChange={(e) => set('startupSnippet', e.target.value)} />
            </Field>
          </Section>
          {local && (
            <Section label="Connection">
              <div className="radio-group">
                <Radio<AuthType> name="host-connection" value="local" current={isLocalShell} label="Local Shell" onPick={(v) => set('authType', v)} />
                <Radio<AuthType> name="host-connection" value="password" current={!isLocalShell} label="SSH" onPick={(v) => set('authType', v)} />
              </div>
            </Section>
          )}
          {!isLocalShell && (
            <Section label="Credentials">
              {!local && (
                <div className="radio-group">
                  <Radio<AuthType> name="host-auth" value="password" current={form.authType === 'password'} label="Password" onPick={(v) => set('authType', v)} />
                  <Radio<AuthType> name="host-auth" value="key" current={form.authType === 'key'} label="SSH Key" onPick={(v) => set('authType', v)} />
                </div>
              )}
              {form.authType === 'password' ? (
                <Field>
                  <input className="form-input" type="password" placeholder="Password" value={form.password} onChange={(e) => set('password', e.target.value)} />
                </Field>
              ) : (
                <>
                  <Field>
                    <select className="form-input" aria-label="SSH key" value={form.privateKeyPath} onChange={(e) => set('privateKeyPath', e.target.value)}>
                      {keys.length > 0 && !keys.includes(form.privateKeyPath) && (
                        <option value={form.privateKeyPath}>{form.privateKeyPath.split('/').pop() || 'Choose a key'}</option>
                      )}
                      {keys.length === 0 ? (
                        <option value="">No keys found in ~/.ssh</option>
                      ) : (
                        keys.map((path) => (
                          <option key={path} value={path}>
                            {path.split('/').pop()}
                          </option>
                        ))
                      )}
                    </select>
                  </Field>
                  <Field>
                    <input className="form-input" type="password" placeholder="Passphrase (leave empty if none)" value={form.passphrase} onChange={(e) => set('passphrase', e.target.value)} />
                  </Field>
                </>
              )}
              <div
                className={`host-modal__toggle-row${form.agentForwarding ? ' host-modal__toggle-row--on' : ''}`}
                role="switch"
                tabIndex={0}
                aria-checked={form.agentForwarding}
                onClick={toggleAgent}
                onKeyDown={(e) => {
                  if (e.key === ' ' || e.key === 'Enter') {
                    e.preventDefault();
                    toggleAgent();
                  }
                }}
              >
                <span className="host-modal__toggle-label">Agent forwarding (SSH -A)</span>
                <span className="host-modal__switch" aria-hidden="true" />
              </div>
            </Section>
          )}
          <Section label="Environment Variables">
            {form.environmentVariables.map((row, index) => (
              <div className="host-modal__env-row" key={index}>
                <input className="form-input host-modal__env-key" placeholder="KEY" value={row.key} onChange={(e) => updateEnv(index, 'key', e.target.value)} />
                <span className="host-modal__env-eq">=</span>
                <input className="form-input host-modal__env-value" placeholder="value" value={row.value} onChange={(e) => updateEnv(index, 'value', e.target.value)} />
                <button
                  type="button"
                  className="host-modal__env-remove"
                  aria-label="Remove variable"
                  onClick={() => set('environmentVariables', form.environmentVariables.filter((_, i) => i !== index))}
                >
                  ×
                </button>
              </div>
            ))}
            <button type="button" className="btn btn-sm btn-ghost" onClick={() => set('environmentVariables', [...form.environmentVariables, { key: '', value: '' }])}>
              Add variable
            </button>
          </Section>
        </div>
        <DialogFooter className="host-modal__footer" onCancel={close} confirmLabel="Save" confirmDisabled={saving} onConfirm={() => void save()} />
      </div>
    </div>
  );
}

